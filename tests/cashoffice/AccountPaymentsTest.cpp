// Account payments stored in one transaction, their reversal, the balance answer and the
// recycler's shortage check.
#include "CashOfficeTestEnv.h"
#include "cashoffice/AccountPayments.h"
#include "cashoffice/CashupTotals.h"
#include "cashoffice/PaymentReversal.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "support/FakeTillServer.h"
#include "support/RefusedWrites.h"

#include <QElapsedTimer>
#include <limits>
#include <QSqlError>
#include <QSqlQuery>

using namespace till;
using namespace till::test;

namespace {

// Ten tender amounts, each zero unless given. Positional initialisers depend on the declaration
// order, so Tenders{120.0, 0, 0, 0, 0, 30.0} means cash 120 and wallets 30, and designated ones
// must follow that same order. Inserting a field in the middle would silently shift the positional
// amounts in the tests below.
struct Tenders {
    double cash = 0, cheques = 0, cards = 0, vouchers = 0, transfers = 0, wallets = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    // Used both as the payment amount and as the header's Tendered, so a payment built by tender()
    // is exactly covered by its tenders, with nothing over or short.
    double total() const { return cash + cheques + cards + vouchers + transfers + wallets + t1 + t2 + t3 + t4; }
};

// Shared fixture: tender() leaves a working document, pay() stores it, reverse() undoes it, and
// the small readers turn tables into values the tests can compare. The document and the reversal
// request are globals, so the tests read results from them as well as from the database.
class AccountPayments : public CashOfficeTest {
protected:
    void SetUp() override
    {
        CashOfficeTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before the session and the database are touched.
        if (HasFatalFailure())
            return;
        Glob().DebtorBranch = QStringLiteral("001");
        Glob().SessionPeriod = 202605;
        Glob().SessionSalesRepCode = QStringLiteral("R1");
        Glob().ProgramVersion = QStringLiteral("1.0.0.0");
        openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
        // Starts with no balance rows, so the balance tests see just the ones they put there.
        exec(QStringLiteral("DELETE FROM DEBBalance"));
        // The demo seeds the series; these tests start it at 500.
        exec(QStringLiteral("DELETE FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBPMT'"));
        // The number is raised before it is used: from 500 the first payment draws 501, shown as
        // 01501, and a reversal after it draws 502 from the same series. Several tests rely on
        // these values to prove whether a number was drawn.
        exec(QStringLiteral(
            "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, FieldCode, Number) VALUES ('01', '001', 'DEB', "
            "'DEBPMT', '', 500)"));
    }

    // What the tender leaves for a payment of BUILD01: the header's tenders and one working
    // payment row per tender, then the working header.
    void tender(const Tenders& t, const QString& reference = QStringLiteral("EFT 'May'; DROP"))
    {
        // The steps build on one another in the global document: a fresh payment first, then the
        // customer read and copied in, then a working number, and only then the header amounts. A
        // failed ASSERT here leaves only this helper; the calling test carries on.
        sap_PrepareNewPayment();
        bool found = false;
        ASSERT_TRUE(su_ReadDebMst(QStringLiteral("BUILD01"), found));
        ASSERT_TRUE(found);
        su_ReadDebMstFields();
        QString temp;
        ASSERT_TRUE(sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), temp));
        TDocHeaderGroup& h = CurrentDocument().Header;
        // Both numbers start out the same. Storing replaces DocNo with the final number, so a
        // DocNo that still equals TempDocNo shows that a refused payment left the header as it
        // was.
        h.TempDocNo = h.DocNo = temp;
        sap_FillPaymentHeader(reference, t.total());
        h.Cash = t.cash;
        h.Cheques = t.cheques;
        h.CreditCards = t.cards;
        h.Vouchers = t.vouchers;
        h.Transfers = t.transfers;
        h.Wallets = t.wallets;
        h.TenderAmount1 = t.t1;
        h.TenderAmount2 = t.t2;
        h.TenderAmount3 = t.t3;
        h.TenderAmount4 = t.t4;
        h.Tendered = t.total();
        int line = 0;
        for (const auto& [code, amount] : {std::pair{"CA", t.cash},
                                           {"CQ", t.cheques},
                                           {"CR", t.cards},
                                           {"VC", t.vouchers},
                                           {"TR", t.transfers},
                                           {"WL", t.wallets},
                                           {"T1", t.t1},
                                           {"T2", t.t2},
                                           {"T3", t.t3},
                                           {"T4", t.t4}}) {
            if (amount == 0)
                continue;
            // The payment group is one shared record. Without clearing it, the card fields set for
            // CR would be written again on the VC row that follows.
            st_Clear_Payment();
            TDocPaymentGroup& p = CurrentDocument().Payment;
            p.PayCode = QString::fromLatin1(code);
            p.LineNo = ++line;
            p.Amount = amount;
            // Card details go on the card row alone. The reversal test looks for the masked number
            // and the authorisation code on the copied row, and for an empty CVC.
            if (p.PayCode == QLatin1String("CR")) {
                p.CardNo = QStringLiteral("************4242");
                p.CardCVC = QStringLiteral("123");
                p.AuthCode = QStringLiteral("A1B2");
            }
            ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
        }
        st_Clear_Payment();
        // The header goes in after its payment rows, which makes the working document complete:
        // eleven rows for kMixed, one header and ten payments.
        ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
    }
    // Tenders and stores in one step, for tests whose subject comes after the payment. It uses
    // EXPECT because a function that returns a value can't contain ASSERT, so after a failed store
    // the caller still gets whatever docNo holds.
    QString pay(const Tenders& t)
    {
        tender(t);
        QString docNo, reason;
        EXPECT_EQ(sap_StorePayment(docNo, reason), PaymentStore::Stored) << reason.toStdString();
        return docNo;
    }
    // Gives one text per matching till row, the ten totals joined by bars in the same order as
    // Tenders. Compare it raw with an earlier reading to show that nothing moved; pass it through
    // numbers() to compare it with written amounts.
    QStringList tillTotals(const QString& tillNo = QStringLiteral("01"))
    {
        return column(
            QStringLiteral(
                "SELECT Cash || '|' || Cheques || '|' || CreditCards || '|' || Vouchers || '|' || Transfers || "
                "'|' || Wallets || '|' || TenderAmount1 || '|' || TenderAmount2 || '|' || TenderAmount3 || "
                "'|' || TenderAmount4 FROM POSTillMaster WHERE TillNo = ?"),
            {tillNo});
    }
    // Rewrites every field with two decimals, so that 100, 100.0 and 100.00 compare equal
    // whichever way the database engine prints them. Text that isn't a number becomes 0.00.
    static QStringList numbers(const QStringList& texts)
    {
        QStringList out;
        for (const QString& t : texts) {
            QStringList parts;
            for (const QString& v : t.split(QLatin1Char('|')))
                parts << QString::number(v.toDouble(), 'f', 2);
            out << parts.join(QLatin1Char('|'));
        }
        return out;
    }
    // Header and payment rows together, so zero means both tables are empty. Neither query filters
    // by document.
    int working()
    {
        return rows(QStringLiteral("SELECT COUNT(*) FROM TempHeader")) +
               rows(QStringLiteral("SELECT COUNT(*) FROM TempPayments"));
    }
    // The request travels through a global rather than arguments, and the reversal's own number is
    // read back from the same record as ReversalNumber. The account matches the one tender() uses.
    bool reverse(const QString& docNo)
    {
        TReversalRequest& r = ReversalRequest();
        r.ReversalTxTp = kPaymentTxTp;
        r.ReversalDocNo = docNo;
        r.ReversalAccount = QStringLiteral("BUILD01");
        return spr_ReversePayment();
    }
    // Adds up to 200.00 with no tender at zero, so it gives ten payment rows. Apart from vouchers
    // and the fourth extra tender, both 5, the amounts differ, so an amount booked in the wrong
    // column shows up.
    const Tenders kMixed{100.0, 10.0, 50.0, 5.0, 1.0, 20.0, 2.0, 3.0, 4.0, 5.0};
};

TEST_F(AccountPayments, APaymentIsStoredWithItsTillTotalsTriggerAndEmptiedWorkingRowsInOneCommit)
{
    const QString docNo = pay(kMixed);
    // 501 is the first number after the seeded 500; the payment carries it with 01 in front.
    EXPECT_EQ(docNo, QStringLiteral("01501"));
    // The quote and semicolon in the reference must come back unchanged, which shows the text is
    // stored as data and doesn't break the statement.
    EXPECT_EQ(
        column(QStringLiteral(
            "SELECT TxTp || '|' || Account || '|' || Reference || '|' || DrCr || '|' || Details || '|' || "
            "TillNo || '|' || CashUpNumber || '|' || AP || '|' || EODDate || '|' || VATIndicator FROM DOCHeader")),
        QStringList{QStringLiteral("DEBPMT|BUILD01|EFT 'May'; DROP|C|ACCOUNT PAYMENT|01|7|202605|2026/05/14|N")});
    // Incl and excl are equal because a payment on account carries no VAT, in line with the N
    // indicator checked above.
    EXPECT_EQ(numbers(column(QStringLiteral(
                  "SELECT TotalIncl || '|' || TotalExcl || '|' || DCurr || '|' || Wallets FROM DOCHeader"))),
              QStringList{QStringLiteral("200.00|200.00|200.00|20.00")});
    EXPECT_EQ(
        rows(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE DocNo = ? AND TxTp = ?"), {docNo, kPaymentTxTp}),
        10);
    // A payment sells nothing, so it has a header and payment rows but no detail lines.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCDetails")), 0);
    EXPECT_EQ(numbers(tillTotals()),
              QStringList{QStringLiteral("100.00|10.00|50.00|5.00|1.00|20.00|2.00|3.00|4.00|5.00")});
    EXPECT_EQ(till(QStringLiteral("LastTxTp")), kPaymentTxTp);
    EXPECT_EQ(till(QStringLiteral("LastDocNo")), docNo);
    EXPECT_EQ(
        column(QStringLiteral("SELECT Account || '|' || Description1 || '|' || DocNo FROM SVRTrig WHERE TxTp = ?"),
               {kPaymentTxTp}),
        QStringList{QStringLiteral("BUILD01|Debtor Payment : 01501|01501")});
    EXPECT_EQ(working(), 0);
    // The document in memory now carries the final number in place of the working one.
    EXPECT_EQ(CurrentDocument().Header.DocNo, docNo);
    QList<TAccountPaymentRow> list;
    QString error;
    ASSERT_TRUE(sap_ReadPayments(QStringLiteral("2026/05/14"), list, error)) << error.toStdString();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].DocNo, docNo);
    EXPECT_DOUBLE_EQ(list[0].Wallets, 20.0);
}

// The statement each case refuses, in the middle of the payment's one transaction.
struct RefusalCase {
    const char* name;
    const char* table;
    int operations;
    const char* condition;
};
class PaymentRefused : public AccountPayments, public ::testing::WithParamInterface<RefusalCase> {};

// Each step of the store is refused in turn, and the outcome must not depend on which one it was:
// no document, unchanged till totals, no trigger, and a working document that can be stored again
// as it stands.
TEST_P(PaymentRefused, NothingIsStoredTheWorkingDocumentStaysAndARetryStoresOnce)
{
    tender(kMixed);
    const QStringList before = tillTotals();
    const int workingBefore = working();
    // More than one row means the header and at least one payment are there, so the later
    // comparison isn't between two empty tables.
    ASSERT_GT(workingBefore, 1);
    {
        // The refusal lasts only for this block. Once it goes out of scope the writes work again
        // and the retry below can succeed.
        RefusedWrites refuse(db(), QString::fromLatin1(GetParam().table), GetParam().operations,
                             QString::fromLatin1(GetParam().condition));
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        QString docNo, reason;
        EXPECT_EQ(sap_StorePayment(docNo, reason), PaymentStore::NotStored);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
        EXPECT_EQ(count(QStringLiteral("DOCPayments")), 0);
        EXPECT_EQ(tillTotals(), before);
        EXPECT_TRUE(triggers(kPaymentTxTp).isEmpty());
        EXPECT_EQ(working(), workingBefore);
        QList<TAccountPaymentRow> list;
        QString error;
        ASSERT_TRUE(sap_ReadPayments(QStringLiteral("2026/05/14"), list, error));
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(CurrentDocument().Header.DocNo, CurrentDocument().Header.TempDocNo);
    }
    QString docNo, reason;
    // Stored without tendering again: the rows kept from the refused attempt are enough. The
    // counts that follow show that the first attempt added nothing, since one header, ten payments
    // and single till totals are all there is.
    ASSERT_EQ(sap_StorePayment(docNo, reason), PaymentStore::Stored) << reason.toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCPayments")), 10);
    EXPECT_EQ(triggers(kPaymentTxTp).size(), 1);
    EXPECT_EQ(numbers(tillTotals()),
              QStringList{QStringLiteral("100.00|10.00|50.00|5.00|1.00|20.00|2.00|3.00|4.00|5.00")});
    EXPECT_EQ(working(), 0);
}

// The Payments case refuses just the wallet row, so the other nine must not stay behind.
// WorkingRows refuses the clean-up: if that were outside the transaction, the payment would be
// stored while its working rows remained, ready to be stored a second time.
INSTANTIATE_TEST_SUITE_P(
    Steps, PaymentRefused,
    ::testing::Values(RefusalCase{"Trigger", "SVRTrig", RefusedWrites::Insert, "NEW.TxTp = 'DEBPMT'"},
                      RefusalCase{"TillRow", "POSTillMaster", RefusedWrites::Update, ""},
                      RefusalCase{"Payments", "DOCPayments", RefusedWrites::Insert, "NEW.PayCode = 'WL'"},
                      RefusalCase{"WorkingRows", "TempPayments", RefusedWrites::Delete, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The pointer to member lets one test body overwrite whichever header amount the case names.
struct PaymentAmountCase {
    const char* name;
    double TDocHeaderGroup::*field;
    double value;
    const char* reason;
};

class PaymentAmountRange : public AccountPayments, public ::testing::WithParamInterface<PaymentAmountCase> {};

// The bad amount is set only in the header in memory, after a valid tender of 100 has been written
// to the working tables. The refusal therefore depends on the in-memory header being checked, and
// it has to come before the number is drawn, or the series would show a gap.
TEST_P(PaymentAmountRange, IsRefusedBeforeTheNumberIsDrawn)
{
    tender(Tenders{100});
    CurrentDocument().Header.*(GetParam().field) = GetParam().value;
    QString docNo, reason;
    EXPECT_EQ(sap_StorePayment(docNo, reason), PaymentStore::NotStored);
    EXPECT_EQ(reason, QString::fromLatin1(GetParam().reason));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_TRUE(triggers(kPaymentTxTp).isEmpty());
    // Still the seeded value; a drawn number would have made it 501.
    EXPECT_EQ(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE TxTp = 'DEBPMT'")).value(0).toInt(), 500)
        << "no final number drawn";
    EXPECT_GT(working(), 0);
}

// NaN needs its own case because every ordered comparison with it is false, so it slips past a
// plain check for too small or too large. In TenderedOver the fourth tender alone is exactly at
// the limit; with the 100 cash the total is 100000099.99, so it is the sum that is refused.
INSTANTIATE_TEST_SUITE_P(
    Amounts, PaymentAmountRange,
    ::testing::Values(
        PaymentAmountCase{"NegativeTotal", &TDocHeaderGroup::TotalIncl, -100, "The payment amount may not be negative"},
        PaymentAmountCase{"NaNTotal", &TDocHeaderGroup::TotalIncl, std::numeric_limits<double>::quiet_NaN(),
                          "The payment amount is not a valid amount."},
        PaymentAmountCase{"HugeTotal", &TDocHeaderGroup::TotalIncl, 1e300,
                          "The payment amount may not be more than 99999999.99"},
        PaymentAmountCase{"NegativeCash", &TDocHeaderGroup::Cash, -100, "Cash may not be negative"},
        PaymentAmountCase{"InfiniteCards", &TDocHeaderGroup::CreditCards, std::numeric_limits<double>::infinity(),
                          "CreditCards is not a valid amount."},
        PaymentAmountCase{"TenderedOver", &TDocHeaderGroup::TenderAmount4, 99999999.99,
                          "The tendered total may not be more than 99999999.99"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountPayments, AVoucherTenderedOnAnAccountIsSpentOnceByIt)
{
    exec(QStringLiteral("INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, Amount, Status) VALUES ('01', '001', "
                        "'RV-9', 20, 'U')"));
    tender({.cash = 10.0, .vouchers = 20.0});
    // tender() writes no voucher number, so it is put on the working row directly. The store has
    // to take it from that row, as the document in memory never held it.
    exec(QStringLiteral("UPDATE TempPayments SET VoucherNo = 'RV-9' WHERE PayCode = 'VC'"));
    QString docNo, reason;
    ASSERT_EQ(sap_StorePayment(docNo, reason), PaymentStore::Stored) << reason.toStdString();
    // The voucher goes from U to P and records the type and number of the payment that used it.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || '|' || PaidTxTp || '|' || PaidDocNo FROM POSVouchers")),
              QStringList{QStringLiteral("P|DEBPMT|") + docNo});

    // Tendered again (held on another till meanwhile): nothing of the second payment is stored.
    const int stored = rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader"));
    tender({.vouchers = 20.0});
    exec(QStringLiteral("UPDATE TempPayments SET VoucherNo = 'RV-9' WHERE PayCode = 'VC'"));
    EXPECT_EQ(sap_StorePayment(docNo, reason), PaymentStore::NotStored);
    // The reason names the voucher, and the header count below shows that the payment went back as
    // a whole rather than being stored without its voucher.
    EXPECT_EQ(reason, kVoucherNoLongerUnpaid.arg(QStringLiteral("RV-9")));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")), stored);
}

TEST_F(AccountPayments, AFinalNumberThatCannotBeDrawnStoresNothing)
{
    tender(kMixed);
    // Put in place after tender(), which draws a working number itself. Refusing any write to the
    // series then stops just the final number, and that has its own answer, NoFinalNumber, apart
    // from NotStored.
    RefusedWrites refuse(db(), QStringLiteral("SYSNumbers"), RefusedWrites::AnyWrite);
    ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
    QString docNo, reason;
    EXPECT_EQ(sap_StorePayment(docNo, reason), PaymentStore::NoFinalNumber);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_GT(working(), 0);
}

// ---- the reversal ----

TEST_F(AccountPayments, AReversalCopiesThePaymentMarksItAndTakesEveryTenderOffThisTill)
{
    const QString docNo = pay(kMixed);
    ASSERT_TRUE(reverse(docNo)) << Glob().LastErrorText.toStdString();
    const QString number = ReversalRequest().ReversalNumber;
    // The next number in the payments' series, this time without the leading 01.
    EXPECT_EQ(number, QStringLiteral("502"));
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM DOCHeader WHERE TxTp = ?"), {kPaymentTxTp}),
              QStringList{QStringLiteral("R")});
    // The reversal is a document of its own: same account and reference, but on the debit side and
    // with status O, while the payment it reverses is marked R.
    EXPECT_EQ(
        column(QStringLiteral(
                   "SELECT Account || '|' || Reference || '|' || DrCr || '|' || Details || '|' || Status || '|' || "
                   "TillNo || '|' || CashUpNumber || '|' || AP FROM DOCHeader WHERE TxTp = ?"),
               {kReversalTxTp}),
        QStringList{QStringLiteral("BUILD01|EFT 'May'; DROP|D|ACCOUNT PAYMENT REVERSAL|O|01|7|202605")});
    // The amounts stay positive on the reversal; DrCr turns the direction, and only the till
    // totals are reduced.
    EXPECT_EQ(numbers(column(
                  QStringLiteral("SELECT TotalIncl || '|' || Cash || '|' || Wallets FROM DOCHeader WHERE TxTp = ?"),
                  {kReversalTxTp})),
              QStringList{QStringLiteral("200.00|100.00|20.00")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE TxTp = ? AND DocNo = ? AND TillNo = ?"),
                   {kReversalTxTp, number, QStringLiteral("01")}),
              10);
    // The card number and authorisation code are copied but the CVC is not. COALESCE is needed
    // because joining a NULL would make the whole text NULL.
    EXPECT_EQ(column(QStringLiteral("SELECT COALESCE(CardCVC, '') || '|' || CardNo || '|' || AuthCode FROM DOCPayments "
                                    "WHERE TxTp = ? AND PayCode = 'CR'"),
                     {kReversalTxTp}),
              QStringList{QStringLiteral("|************4242|A1B2")});
    EXPECT_EQ(numbers(tillTotals()), QStringList{QStringLiteral("0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00")});
    EXPECT_EQ(till(QStringLiteral("LastTxTp")), kReversalTxTp);
    // The description names the payment that was reversed, while DocNo is the reversal's own
    // number.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Account || '|' || Description1 || '|' || DocNo FROM SVRTrig WHERE TxTp = ?"),
               {kReversalTxTp}),
        QStringList{QStringLiteral("BUILD01|Reverse Debtor Payment : 01501|502")});
}

TEST_F(AccountPayments, AReversalWhoseTriggerIsRefusedStoresNothing)
{
    const QString docNo = pay(kMixed);
    const QStringList before = tillTotals();
    {
        // The condition limits the refusal to the reversal's trigger row. The payment, already
        // stored, must keep its status and its place in the till totals.
        RefusedWrites refuse(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                             QStringLiteral("NEW.TxTp = 'DEBPMR'"));
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        EXPECT_FALSE(reverse(docNo));
        EXPECT_FALSE(Glob().LastErrorText.isEmpty());
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = ?"), {kReversalTxTp}), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE TxTp = ?"), {kReversalTxTp}), 0);
    EXPECT_EQ(
        column(QStringLiteral("SELECT COALESCE(Status, '') FROM DOCHeader WHERE TxTp = ?"), {kPaymentTxTp}).value(0) ==
            QLatin1String("R"),
        false);
    EXPECT_EQ(tillTotals(), before);
}

TEST_F(AccountPayments, APaymentIsReversedOnceAcrossConnections)
{
    const QString docNo = pay(kMixed);
    // Another till process reverses it first, on its own connection.
    auto other = secondConnection();
    ASSERT_TRUE(other);
    TtData& mine = tData();
    // The store functions work on whichever connection is set globally, so switching it lets this
    // process act as the other till.
    sfg_SetTillData(other.get());
    const bool first = reverse(docNo);
    // Our own connection goes back before the result is asserted. An ASSERT that returned earlier
    // would leave the global pointing at a connection destroyed with this test.
    sfg_SetTillData(&mine);
    ASSERT_TRUE(first) << Glob().LastErrorText.toStdString();
    EXPECT_FALSE(reverse(docNo));
    EXPECT_EQ(Glob().LastErrorText, kAlreadyReversed);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = ?"), {kReversalTxTp}), 1);
    EXPECT_EQ(triggers(kReversalTxTp).size(), 1);
    // Zero and not minus the payment: the second attempt took nothing off the till.
    EXPECT_EQ(numbers(tillTotals()), QStringList{QStringLiteral("0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00")});
}

TEST_F(AccountPayments, AReversalCommittedWhileThisOneRanRefusesThisOneAndItsNumberStaysUnused)
{
    const QString docNo = pay(kMixed);
    // Between this reversal's read and its commit, another process marks the payment reversed:
    // here when the reversal draws its number.
    const bool pg = db().engine() == SqlEngine::PostgreSQL;
    QSqlQuery q(db().database());
    if (pg) {
        ASSERT_TRUE(
            q.exec(QStringLiteral("CREATE FUNCTION till_test_race() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                  "UPDATE DOCHeader SET Status = 'R' WHERE TxTp = 'DEBPMT'; RETURN NEW; END $f$")))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER till_test_race AFTER UPDATE ON SYSNumbers FOR EACH ROW WHEN "
                                          "(NEW.TxTp = 'DEBPMT') EXECUTE FUNCTION till_test_race()")))
            << q.lastError().text().toStdString();
    } else {
        ASSERT_TRUE(q.exec(
            QStringLiteral("CREATE TRIGGER till_test_race AFTER UPDATE ON SYSNumbers FOR EACH ROW WHEN "
                           "(NEW.TxTp = 'DEBPMT') BEGIN UPDATE DOCHeader SET Status = 'R' WHERE TxTp = 'DEBPMT'; END")))
            << q.lastError().text().toStdString();
    }
    const QStringList before = tillTotals();
    // The payment still looked open when this reversal began, so an early check alone would let it
    // through. The refusal shows that the status is tested again when the payment is marked.
    EXPECT_FALSE(reverse(docNo));
    EXPECT_EQ(Glob().LastErrorText, kAlreadyReversed);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = ?"), {kReversalTxTp}), 0);
    EXPECT_EQ(tillTotals(), before);
    EXPECT_TRUE(triggers(kReversalTxTp).isEmpty());
    // The number remains at 502 although the reversal was undone, so the draw is committed apart
    // from the reversal's transaction. A gap in the series is accepted here.
    EXPECT_EQ(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBPMT'"))
                  .value(0)
                  .toInt(),
              502);
}

TEST_F(AccountPayments, AnotherTillsPaymentReversedHereCountsInThisTillsCashupAndTotals)
{
    const QString docNo = pay(Tenders{120.0, 0, 0, 0, 0, 30.0});
    // The same branch's second till, open on its own cash-up.
    exec(QStringLiteral("INSERT INTO POSTillMaster (CO, Branch, TillNo, Status, CashupNo, DateOpen, Cash, Wallets) "
                        "VALUES ('01', '001', '02', 'O', 9, '2026/05/14', 0, 0)"));
    // From here on the session is till 02 on cash-up 9, while the payment was taken on till 01.
    Glob().SessionTillNo = QStringLiteral("02");
    Glob().SessionCashupNo = 9;
    ASSERT_TRUE(reverse(docNo)) << Glob().LastErrorText.toStdString();
    // The till that took the money keeps its 120 and 30. The till that hands it back goes
    // negative, since its totals record what moved through it.
    EXPECT_EQ(numbers(tillTotals(QStringLiteral("01"))),
              QStringList{QStringLiteral("120.00|0.00|0.00|0.00|0.00|30.00|0.00|0.00|0.00|0.00")});
    EXPECT_EQ(numbers(tillTotals(QStringLiteral("02"))),
              QStringList{QStringLiteral("-120.00|0.00|0.00|0.00|0.00|-30.00|0.00|0.00|0.00|0.00")});
    TCashupValues v;
    QString error;
    ASSERT_EQ(sco_ExtractTillValues(QStringLiteral("9"), QString(), v, error), CashupRead::Found)
        << error.toStdString();
    // The reversal is counted as a positive 150.00, which is 120 plus 30, while the activity per
    // tender is negative.
    EXPECT_EQ(v.paymentReversals.count, 1);
    EXPECT_DOUBLE_EQ(v.paymentReversals.total, 150.0);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCash], -120.0);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdWallets], -30.0);
}

TEST_F(AccountPayments, MissingAndReversedPaymentsAreRefusedWithoutANumber)
{
    EXPECT_FALSE(reverse(QStringLiteral("NOSUCH")));
    EXPECT_EQ(Glob().LastErrorText, kPaymentNotFound);
    const QString docNo = pay(kMixed);
    ASSERT_TRUE(reverse(docNo));
    EXPECT_FALSE(reverse(docNo));
    EXPECT_EQ(Glob().LastErrorText, kAlreadyReversed);
    // Payment 501 and one reversal 502. Had the unknown payment or the second attempt drawn a
    // number, this would be higher.
    EXPECT_EQ(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBPMT'"))
                  .value(0)
                  .toInt(),
              502);
}

// ---- the balance request and its answer ----

TEST_F(AccountPayments, TheBalanceAnswerIsARowStampedAtOrAfterTheRequestAndIsKept)
{
    FakeTillServer server;
    ASSERT_TRUE(server.isConnected());
    // An answer to an earlier request, from before this one.
    exec(QStringLiteral("INSERT INTO DEBBalance (CO, Branch, Account, AP, DCurr, DTODate, DTOTime) "
                        "VALUES ('01', '001', 'BUILD01', 202605, 1, '2026/05/14', '09:30:14')"));
    TBalanceRequest request;
    QString reason, error;
    ASSERT_EQ(sap_RequestBalance(QStringLiteral("BUILD01"), request, reason), BalanceTrigger::Queued)
        << reason.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Account || '|' || TillNo || '|' || Status FROM SVRTrig WHERE TxTp = ?"),
                     {kBalanceTxTp}),
              QStringList{QStringLiteral("BUILD01|01|0")});
    TDebtorBalance b;
    // The seeded row is for the right account but was stamped before the request, so it must not
    // be taken for the answer.
    EXPECT_EQ(sap_ReadBalance(request, b, error), BalanceRead::Missing);
    // The clock moves on 3000 ms before the server answers. The answer then reads 09:30:18, which
    // puts the request at 09:30:15, one second after the seeded row.
    Clock::advance(3000);
    server.setBalance(QStringLiteral("BUILD01"), {100, 50, 25, 12.5, 1, 2, 3, 4, 202605});
    EXPECT_EQ(server.answerRequests(), 1);
    ASSERT_EQ(sap_ReadBalance(request, b, error), BalanceRead::Found) << error.toStdString();
    // 100 + 50 + 25 + 12.5 + 1 + 2 + 3 + 4; the last value given to setBalance is the period, not
    // an amount.
    EXPECT_DOUBLE_EQ(b.total(), 197.5);
    EXPECT_EQ(b.DTOTime, QStringLiteral("09:30:18"));
    EXPECT_GT(b.RecID, 0);
    // The ageing view reads the newest row whenever it came.
    ASSERT_EQ(sap_ReadAgeing(QStringLiteral("BUILD01"), b, error), BalanceRead::Found);
    EXPECT_DOUBLE_EQ(b.D090, 12.5);
    EXPECT_EQ(sap_ReadAgeing(QStringLiteral("SCHOOL1"), b, error), BalanceRead::Missing);
    // Kept: the account sale's balance read still finds the account's figures.
    ASSERT_TRUE(su_ReadDebBal(QStringLiteral("BUILD01"), 202605)) << Glob().LastErrorText.toStdString();
    EXPECT_GT(CurrentDocument().Header.Balance, 0.0);
}

TEST_F(AccountPayments, TheBalanceIsReadUnderTheDebtorBranchNotTheSessionBranch)
{
    // Session and till row move to branch 002 together, while DebtorBranch stays at 001. Both the
    // request and the answer must carry 001, or the answer would never be matched to the request.
    Glob().SessionBranch = QStringLiteral("002");
    exec(QStringLiteral("UPDATE POSTillMaster SET Branch = '002'"));
    FakeTillServer server;
    server.setBalance(QStringLiteral("BUILD01"), {10, 0, 0, 0, 0, 0, 0, 0, 202605});
    TBalanceRequest request;
    QString reason, error;
    ASSERT_EQ(sap_RequestBalance(QStringLiteral("BUILD01"), request, reason), BalanceTrigger::Queued)
        << reason.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Branch FROM SVRTrig WHERE TxTp = 'DEBBAL'")),
              QStringList{QStringLiteral("001")});
    EXPECT_EQ(server.answerRequests(), 1);
    TDebtorBalance b;
    ASSERT_EQ(sap_ReadBalance(request, b, error), BalanceRead::Found);
    EXPECT_DOUBLE_EQ(b.total(), 10.0);
    EXPECT_EQ(column(QStringLiteral("SELECT Branch FROM DEBBalance WHERE RecID = ?"), {b.RecID}),
              QStringList{QStringLiteral("001")});
}

TEST_F(AccountPayments, ABalanceRequestThatCannotBeWrittenSaysWhy)
{
    RefusedWrites refuse(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    ASSERT_TRUE(refuse.isActive());
    TBalanceRequest request;
    QString reason;
    EXPECT_EQ(sap_RequestBalance(QStringLiteral("BUILD01"), request, reason), BalanceTrigger::NotWritten);
    EXPECT_FALSE(reason.isEmpty());
    // A request that never reached the table must not look pending, or a caller would wait for an
    // answer that can't come.
    EXPECT_FALSE(request.queued());
}

// ---- the recycler's shortage check ----

struct ShortageCase {
    // The amount is in rand and the expected shortage in whole cents, so the result is compared
    // exactly even though the amount arrives as a double.
    const char* name;
    double amount;
    TDispensableCounts pieces; // R50, R20, R10, R5, R2, R1, 50c, 20c, 10c
    qint64 shortCents;
};
class Shortage : public ::testing::TestWithParam<ShortageCase> {};

// The shortage is the amount less the largest sum the pieces can make without going over it, so
// zero means it can be paid exactly.
TEST_P(Shortage, IsWhatNoChoiceOfThePiecesCanPay)
{
    EXPECT_EQ(spr_CalcShortage(GetParam().amount, GetParam().pieces), GetParam().shortCents);
}

// GreedyRefusedNotes is payable as three R20 once the R50 is left alone, and GreedyRefusedCoins as
// three 20c without the 50c. TrueShortage reaches 50 + 2 x 20 = 90 of 100 and is 1000 cents short.
// BelowTheSmallestCoin pays R10 and is left with 5 cents that no piece covers.
INSTANTIATE_TEST_SUITE_P(Cases, Shortage,
                         ::testing::Values(ShortageCase{"Exact", 85.30, {2, 0, 3, 1, 0, 0, 0, 1, 1}, 0},
                                           ShortageCase{"NoTenCents", 85.30, {2, 0, 3, 1, 0, 0, 0, 1, 0}, 10},
                                           // The greedy walk takes the R50 and is left with R10 it cannot make.
                                           ShortageCase{"GreedyRefusedNotes", 60.00, {1, 3, 0, 0, 0, 0, 0, 0, 0}, 0},
                                           ShortageCase{"GreedyRefusedCoins", 0.60, {0, 0, 0, 0, 0, 0, 1, 3, 0}, 0},
                                           ShortageCase{"FloatingCents", 0.30, {0, 0, 0, 0, 0, 0, 0, 1, 1}, 0},
                                           ShortageCase{"TrueShortage", 100.00, {1, 2, 0, 0, 0, 0, 0, 0, 0}, 1000},
                                           ShortageCase{"BelowTheSmallestCoin", 10.05, {0, 0, 1, 0, 0, 0, 0, 0, 0}, 5},
                                           ShortageCase{"EmptyDevice", 20.00, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 2000},
                                           ShortageCase{"NothingToPay", 0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cents become rand with no trailing zeros and no bare point: 1250 gives 12.5 and 300 gives 3.
TEST(ShortageText, IsPlainDecimalText)
{
    EXPECT_EQ(spr_ShortageText(10), QStringLiteral("0.1"));
    EXPECT_EQ(spr_ShortageText(1250), QStringLiteral("12.5"));
    EXPECT_EQ(spr_ShortageText(300), QStringLiteral("3"));
}

TEST(ShortageSpeed, ALargeAmountAndFullDeviceAnswerAtOnce)
{
    QElapsedTimer t;
    t.start();
    // Payable exactly, for example 1999 x R50 leaves 49.90, made of two R20, one R5, two R2, one
    // 50c and two 20c. With 2000 of each of nine pieces the number of combinations is enormous,
    // which is what the time limit guards against.
    EXPECT_EQ(spr_CalcShortage(99999.90, {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}), 0);
    // A search over every combination would take minutes; this bound holds on a busy machine.
    EXPECT_LT(t.elapsed(), 10000);
}

} // namespace
