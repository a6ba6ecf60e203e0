/*
 * Drives a prepaid sale flow in its four versions, A to D, from the confirm to the stored cash
 * sale, with a scripted switch, tender, printer and dialog log around it. A test first sets the
 * fixture's knobs (amounts, cash, tender answer, queued switch answers, parameters), then calls
 * makeFlow, then runs the sale or a single step of it. The flow goes through Init_Sale,
 * Calc_HeaderTotals, Create_TempDocument, the tender, the requests for the lines and the
 * completion, and the tests stop or break it at each of these stages. What they check is the
 * evidence left behind: working tables, stored tables, ledger rows in SysInFlightRequests,
 * messages and print jobs. Where the versions differ by rule, the differences stand in parameter
 * tables, so a change of one version's rule shows as a changed row.
 */
#include "core/InFlight.h"
#include "core/UnsettledCommit.h"
#include "documents/SysTempFiles.h"
#include "support/RefusedWrites.h"
#include "support/SerialPair.h"
#include "vas/prepaid/SaleFlowTestEnv.h"
#include "vas/prepaid/flow/VasTaxInvoice.h"
#include "vas/prepaid/screens/UnsettledSales.h"

#include "tender/screens/WQM003T.h"

#include <QPushButton>
#include <QSerialPort>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// ---- the versions as data ----

struct TotalsCase {
    TVasVersion version;
    // The expected split of a total of 115.00. At a rate of 15 the part without VAT is 115.00 /
    // 1.15 = 100.00 and the VAT is 15.00; version B carries no VAT, so there the whole 115.00
    // stands as exclusive and the VAT is 0.
    double excl, vat;
    // Version A counts one line for each amount, here 2; the other versions report 1 line although
    // two amounts are set.
    int lines;
};
// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show the struct's raw bytes in place of the version's name.
std::ostream& operator<<(std::ostream& os, const TotalsCase& c) { return os << versionName(c.version); }

class HeaderTotals : public VasSaleTest, public ::testing::WithParamInterface<TotalsCase> {};

// Stops after the second step of the flow: Init_Sale has to come first because it prepares the
// document that Calc_HeaderTotals adds up, and no tender or request is involved.
TEST_P(HeaderTotals, SplitAtTheItemsRateOrCarryNoVat)
{
    const TotalsCase& c = GetParam();
    // Two unequal amounts that add up to 115.00, so a version that took just the first or the last
    // one would show a wrong total.
    amounts = {46.00, 69.00};
    TVasSaleFlow& f = makeFlow(c.version);
    ASSERT_TRUE(f.Init_Sale()) << dialogText();
    ASSERT_TRUE(f.Calc_HeaderTotals());
    const TDocHeaderGroup& h = CurrentDocument().Header;
    EXPECT_DOUBLE_EQ(h.TotalIncl, 115.00);
    EXPECT_DOUBLE_EQ(h.TotalExcl, c.excl);
    EXPECT_DOUBLE_EQ(h.TotalVAT, c.vat);
    EXPECT_EQ(h.DetailLines, c.lines);
    // Cost equals the selling total in A, C and D, so the profit comes to 0. Version B leaves the
    // cost at 0 and still has to report a profit of 0, not 115.00.
    EXPECT_DOUBLE_EQ(h.TotalCostIncl, c.version == TVasVersion::B ? 0.0 : 115.00);
    EXPECT_DOUBLE_EQ(h.Profit, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Versions, HeaderTotals,
                         ::testing::Values(TotalsCase{TVasVersion::A, 100.00, 15.00, 2},
                                           TotalsCase{TVasVersion::B, 115.00, 0, 1},
                                           TotalsCase{TVasVersion::C, 100.00, 15.00, 1},
                                           TotalsCase{TVasVersion::D, 100.00, 15.00, 1}));

struct CostCase {
    TVasVersion version;
    // The value of CO parameter 3. A and C take L in either case as the 5.5 cost and fall back to
    // 6.5 for the other values tried, the empty one included. B matches capitals exactly: L gives
    // 5.5, A gives 6.5, while l and a give 0. D gives 0 for X and 6.5 for A.
    const char* co3;
    double costExcl;
};
std::ostream& operator<<(std::ostream& os, const CostCase& c) { return os << versionName(c.version) << " " << c.co3; }

class CostRule : public VasSaleTest, public ::testing::WithParamInterface<CostCase> {};

TEST_P(CostRule, LastOrAverageCostByCompanyParameter3)
{
    const CostCase& c = GetParam();
    // The parameter has to be in place before Init_Sale, because that call already fills the
    // line's cost; the test reads the line right after it.
    setParam(QStringLiteral("CO"), 3, QString::fromLatin1(c.co3));
    TVasSaleFlow& f = makeFlow(c.version);
    ASSERT_TRUE(f.Init_Sale()) << dialogText();
    EXPECT_DOUBLE_EQ(CurrentDocument().Line.CostExcl, c.costExcl);
    // Status and VAT rate do not depend on the cost rule: they are the same in all the cases, also
    // where the cost comes out as 0.
    EXPECT_EQ(CurrentDocument().Line.Status, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(CurrentDocument().Line.VATRate, 15.0);
}

INSTANTIATE_TEST_SUITE_P(Versions, CostRule,
                         ::testing::Values(CostCase{TVasVersion::A, "L", 5.5}, CostCase{TVasVersion::A, "l", 5.5},
                                           CostCase{TVasVersion::A, "A", 6.5}, CostCase{TVasVersion::A, "X", 6.5},
                                           CostCase{TVasVersion::C, "l", 5.5}, CostCase{TVasVersion::C, "", 6.5},
                                           CostCase{TVasVersion::B, "L", 5.5}, CostCase{TVasVersion::B, "l", 0},
                                           CostCase{TVasVersion::B, "A", 6.5}, CostCase{TVasVersion::B, "a", 0},
                                           CostCase{TVasVersion::D, "X", 0}, CostCase{TVasVersion::D, "A", 6.5}));

struct DecorationCase {
    // May carry blanks around it: the case with " 3 " expects a plain 3 both in front of the
    // number and behind it.
    const char* till;
    const char* number;
    // Y puts the till in front of the number, N leaves the front alone.
    const char* b62;
    // Chooses what goes behind the number: N nothing, P the digits 26, T the till, Y the digits
    // 2026.
    const char* b70;
    // For till 3 and number 31205, Y with P gives 3 + 31205 + 26 = 33120526, Y with T gives 3 +
    // 31205 + 3 = 3312053, and N with Y gives 31205 + 2026 = 312052026.
    const char* expected;
};
std::ostream& operator<<(std::ostream& os, const DecorationCase& c) { return os << c.b62 << c.b70; }

class Decoration : public VasSaleTest, public ::testing::WithParamInterface<DecorationCase> {};

// Calls the decoration directly, without a flow, so this rule is pinned apart from the question
// whether a sale uses it; StoredNumber below covers that side.
TEST_P(Decoration, Branch62And70)
{
    const DecorationCase& c = GetParam();
    Glob().SessionTillNo = QString::fromLatin1(c.till);
    setParam(QStringLiteral("BRANCH"), 62, QString::fromLatin1(c.b62));
    setParam(QStringLiteral("BRANCH"), 70, QString::fromLatin1(c.b70));
    EXPECT_EQ(svf_DecorateDocNo(QString::fromLatin1(c.number)), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Numbers, Decoration,
                         ::testing::Values(DecorationCase{"3", "31205", "Y", "P", "33120526"},
                                           DecorationCase{"3", "31205", "N", "N", "31205"},
                                           DecorationCase{" 3 ", "31205", "Y", "T", "3312053"},
                                           DecorationCase{"3", "31205", "N", "Y", "312052026"}));

// Every version stores the number as drawn (the till's and the sales' series), whatever BRANCH
// 62 and 70 say: a cash sale has one shape of number, whichever screen stores it.
class StoredNumber : public VasSaleTest, public ::testing::WithParamInterface<TVasVersion> {};

TEST_P(StoredNumber, IsTheSalesNumberAsDrawnInEveryVersion)
{
    const TVasVersion v = GetParam();
    // Y and P are the settings that would lengthen a number at both ends, as the first Decoration
    // case shows. With them set, a version that decorated its number would store something other
    // than what was drawn.
    setParam(QStringLiteral("BRANCH"), 62, QStringLiteral("Y"));
    setParam(QStringLiteral("BRANCH"), 70, QStringLiteral("P"));
    answerSold(v);
    TVasSaleFlow& f = makeFlow(v);
    ASSERT_TRUE(f.RunSale()) << dialogText();
    // The drawn number is left in the global document buffer, so it is read after the sale and
    // compared with the database and with FinalDocNo. The prefix check comes first, so that an
    // empty or foreign buffer stops the test instead of being compared.
    const QString drawn = Glob().DocBufStr[0].trimmed();
    ASSERT_TRUE(drawn.startsWith(QStringLiteral("01"))) << drawn;
    const QString stored = column(QStringLiteral("SELECT DocNo FROM DOCHeader")).value(0);
    EXPECT_EQ(stored, f.FinalDocNo);
    // The drawn number carries the till in front, once.
    EXPECT_EQ(stored, drawn);
}

// The last argument names each instance after its version, so a failing case or a test filter
// reads as a version and not as an index. GoogleTest accepts letters, digits and underscores in
// such names, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Versions, StoredNumber,
                         ::testing::Values(TVasVersion::A, TVasVersion::B, TVasVersion::C, TVasVersion::D),
                         [](const auto& info) { return std::string(versionName(info.param)); });

struct DebtorCase {
    TVasVersion version;
    // The same missing account is reported under a different code in A, B and C, and B shares its
    // code with D; the wording is shared by B, C and D.
    const char* code;
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const DebtorCase& c) { return os << versionName(c.version); }

class MissingDebtor : public VasSaleTest, public ::testing::WithParamInterface<DebtorCase> {};

TEST_P(MissingDebtor, TheVersionsTextAndNothingWritten)
{
    const DebtorCase& c = GetParam();
    Glob().DefaultCashAccount = QStringLiteral("NOBODY");
    TVasSaleFlow& f = makeFlow(c.version);
    // Version A asks a question before it gets as far as the account, so its answer is queued
    // ahead. That is also why the checks below look at the last dialog and not at the whole log.
    if (c.version == TVasVersion::A)
        dialogs.answerNext(true); // "Ready to Process Sale?"
    EXPECT_FALSE(f.Confirm());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    const ShownDialog& shown = sfg_DialogLog().last();
    EXPECT_EQ(shown.code, QString::fromLatin1(c.code));
    EXPECT_TRUE(shown.message.contains(QString::fromLatin1(c.text))) << shown.message;
    EXPECT_EQ(tenders, 0);
    // The account is looked up before the working document is written and before the tender, so a
    // missing one leaves nothing to undo: no header row, no tender, no request.
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_TRUE(fake.requests.isEmpty());
    // The condition groups as (B or D) ? 1 : 0. B and D give the screen's controls back once after
    // the refusal; A and C do not call back at all.
    EXPECT_EQ(reEnabled, c.version == TVasVersion::B || c.version == TVasVersion::D ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, MissingDebtor,
    ::testing::Values(DebtorCase{TVasVersion::A, "071-007",
                                 "The default cash sales account \"NOBODY\" has not been configured"},
                      DebtorCase{TVasVersion::B, "999-99", "Default Account : NOBODY NOT FOUND on File"},
                      DebtorCase{TVasVersion::C, "302A-1", "Default Account : NOBODY NOT FOUND on File"},
                      DebtorCase{TVasVersion::D, "999-99", "Default Account : NOBODY NOT FOUND on File"}));

TEST_F(VasSaleTest, AMissingStockItemStopsTheSaleBeforeAnythingIsWritten)
{
    // The unknown code is set both as the branch parameter and on the flow, so no valid code is
    // left in either place for the flow to pick up.
    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("NOSUCH"));
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    f.StockCode = QStringLiteral("NOSUCH");
    EXPECT_FALSE(f.RunSale());
    // The whole list is compared, not just the last code: RunSale brings up no question of its own
    // here, so the stock message has to be the one dialog shown.
    EXPECT_EQ(codes(), QStringList{QStringLiteral("071-010")});
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(
        QStringLiteral("The Default Stock Item was NOT FOUND\rStock Code: NOSUCH")));
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(tenders, 0);
}

// A total of 0 ends Confirm before its question is asked: the dialog log stays empty, and no
// answer needs to be queued as in the other Confirm tests of version A.
TEST_F(VasSaleTest, AZeroTotalDoesNothingInVersionA)
{
    amounts = {0};
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    EXPECT_FALSE(f.Confirm());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(tenders, 0);
}

struct WriteRefusalCase {
    TVasVersion version;
    // The table whose inserts are refused. The message has to name this very table, so the
    // cashier's report points to the write that failed.
    const char* table;
    const char* code;
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const WriteRefusalCase& c)
{
    return os << versionName(c.version) << " " << c.table;
}

class WorkingDocumentRefused : public VasSaleTest, public ::testing::WithParamInterface<WriteRefusalCase> {};

TEST_P(WorkingDocumentRefused, TheStepsMessageAndNoPartOfTheDocument)
{
    const WriteRefusalCase& c = GetParam();
    // Refuses inserts into one table for as long as the object lives. The check for isActive
    // matters: without a working refusal the sale would simply go on, and the failures below would
    // mislead.
    RefusedWrites refused(db(), QString::fromLatin1(c.table), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error();
    amounts = {10, 20};
    TVasSaleFlow& f = makeFlow(c.version);
    EXPECT_FALSE(f.RunSale());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QString::fromLatin1(c.code));
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(QString::fromLatin1(c.text))) << dialogText();
    // All three tables are checked whichever one was refused. With the refusal on TempBluPayments,
    // for example, header and detail rows must be gone too, which holds just when the document is
    // written as a whole or not at all.
    for (const char* table : {"TempHeader", "TempDetails", "TempBluPayments"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
    EXPECT_EQ(tenders, 0);
    EXPECT_TRUE(fake.requests.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, WorkingDocumentRefused,
    ::testing::Values(WriteRefusalCase{TVasVersion::A, "TempDetails", "071-009", "Error Writing TempDetails"},
                      WriteRefusalCase{TVasVersion::A, "TempHeader", "071-009", "Error Writing TempHeader"},
                      WriteRefusalCase{TVasVersion::B, "TempBluPayments", "999-99", "Error Writing TempBluPayments"},
                      WriteRefusalCase{TVasVersion::D, "TempDetails", "999-99", "Error Writing TempDetails"}));

// Printing comes after the sale is stored, so a printer that refuses cannot turn the sale back.
// RunSale still returns true, the document stays, the ledger is cleared, and the cashier gets a
// warning about the invoice.
TEST_F(VasSaleTest, AnInvoiceThatDoesNotPrintIsAWarningAndTheSaleStaysStored)
{
    printer.refuse();
    answerSold(TVasVersion::C);
    TVasSaleFlow& f = makeFlow(TVasVersion::C);
    EXPECT_TRUE(f.RunSale()) << dialogText();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_TRUE(dialogText().contains(kVasTaxInvoiceNotPrinted)) << dialogText();
    EXPECT_TRUE(ledger().isEmpty());
}

// ---- the pole ----

struct PoleCase {
    TVasVersion version;
    const char* mode;
    const char* change; // the change line at the tender; null: nothing shown
};
std::ostream& operator<<(std::ostream& os, const PoleCase& c) { return os << versionName(c.version) << " " << c.mode; }

class PoleTexts : public VasSaleTest, public ::testing::WithParamInterface<PoleCase> {};

TEST_P(PoleTexts, TotalTenderedAndChangeThenTheTimers)
{
    const PoleCase& c = GetParam();
    // A pair of linked serial ports: the till writes to one end as if to a real pole, and the test
    // reads the other. The reading end is opened before the sale starts, so that the texts sent
    // during the tender are caught.
    SerialPair pair;
    ASSERT_TRUE(pair.isReady());
    QSerialPort pole(pair.deviceEnd());
    ASSERT_TRUE(pole.open(QIODevice::ReadOnly));
    SysGlobals& g = Glob();
    // N switches the pole off; the port settings are filled in all the same, so the silence in
    // that case comes from the mode and not from a missing port.
    g.PoleDisplayMode = QString::fromLatin1(c.mode);
    g.PoleSettings.Port = pair.tillEnd();
    g.PoleSettings.BaudRate = QStringLiteral("9600");
    g.PoleSettings.DataBits = QStringLiteral("8");
    g.PoleSettings.Parity = QStringLiteral("None");
    g.PoleSettings.StopBits = QStringLiteral("ONESTOPBIT");
    answerSold(c.version);
    // 20.00 for a sale of 10.00 leaves a change of 10.00. Due, tendered and change therefore
    // appear as 10.00, 20.00 and 10.00 in the expected texts.
    cash = 20;
    TVasSaleFlow& f = makeFlow(c.version);
    ASSERT_TRUE(f.RunSale()) << dialogText();
    const QString shown = QString::fromLatin1(pair.receivedSoFar(pole));
    if (c.change) {
        EXPECT_TRUE(shown.contains(QStringLiteral("Total DUE:    10.00"))) << shown;
        EXPECT_TRUE(shown.contains(QStringLiteral("Tendered :    20.00"))) << shown;
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.change))) << shown;
    } else {
        EXPECT_FALSE(shown.contains(QStringLiteral("Total DUE"))) << shown;
    }
    // Just B and D use timers after the sale, and not when the mode is N. Version C writes its
    // texts at the tender but leaves no timer pending. The QByteArray is there to compare the
    // characters; two plain char pointers would be compared by address.
    const bool timers = (c.version == TVasVersion::B || c.version == TVasVersion::D) && QByteArray(c.mode) != "N";
    EXPECT_EQ(TVasPoleTimers::changePending(), timers);
    EXPECT_EQ(TVasPoleTimers::nextCustomerPending(), timers);
    if (!timers)
        return;
    // The screen may be gone: the flow's timers still show the change, then the next customer.
    flow.reset();
    // Runs the pending change text at once, so the test need not wait out the real delay. The
    // change is fired before the next customer text, the order in which the two delays below would
    // run out.
    TVasPoleTimers::fireChange();
    const QString first = QString::fromLatin1(pair.receivedSoFar(pole));
    EXPECT_TRUE(first.contains(QStringLiteral("Change  :    10.00"))) << first;
    EXPECT_TRUE(first.contains(QStringLiteral("THANK YOU"))) << first;
    TVasPoleTimers::fireNextCustomer();
    const QString second = QString::fromLatin1(pair.receivedSoFar(pole));
    EXPECT_TRUE(second.contains(QStringLiteral("NEXT CUSTOMER PLEASE"))) << second;
    // The delays are pinned as values because the test does not wait for them: 2000 ms to the
    // change, 4000 ms to the next customer, so the change text comes first.
    EXPECT_EQ(TVasPoleTimers::kChangeMs, 2000);
    EXPECT_EQ(TVasPoleTimers::kNextCustomerMs, 4000);
}

// Version A sends nothing even with the pole on, and B is tried with the pole on and off. The
// label of C has one more blank before the colon than that of B and D, so the texts cannot be
// swapped between them.
INSTANTIATE_TEST_SUITE_P(Versions, PoleTexts,
                         ::testing::Values(PoleCase{TVasVersion::A, "1", nullptr},
                                           PoleCase{TVasVersion::B, "1", "Change  :    10.00"},
                                           PoleCase{TVasVersion::B, "N", nullptr},
                                           PoleCase{TVasVersion::C, "1", "Change   :    10.00"},
                                           PoleCase{TVasVersion::D, "1", "Change  :    10.00"}));

// ---- the tender ----

TEST_F(VasSaleTest, ACancelledTenderLeavesTheDocumentUnderItsTemporaryNumberAndAConfirmStartsANewOne)
{
    tenderAnswer = QStringLiteral("ABORT");
    TVasSaleFlow& f = makeFlow(TVasVersion::B);
    EXPECT_FALSE(f.RunSale());
    // Kept in a copy, because the second RunSale gives the flow a new temporary number and the
    // first could not be compared any more.
    const QString first = f.TempDocNo;
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM TempHeader")), QStringList{first});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {first}), 1);
    // A cancelled tender hands the screen back to the cashier, and since nothing was taken, no
    // ledger row is left and no request goes out.
    EXPECT_EQ(reEnabled, 1);
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_TRUE(fake.requests.isEmpty());

    // Takes the scripted cancel away so that the next tender goes through, and queues the switch's
    // answer, which the cancelled run had no use for.
    tenderAnswer.clear();
    answerSold(TVasVersion::B);
    ASSERT_TRUE(f.RunSale()) << dialogText();
    EXPECT_NE(f.TempDocNo, first);
    // Zero, not one: the document left by the cancelled tender has to be gone as well once the
    // second sale is stored.
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
}

TEST_F(VasSaleTest, ACancelledTenderPutsTheVariantLinesBack)
{
    tenderAnswer = QStringLiteral("ABORT");
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    // Runs when the working document is written but the tender has not yet answered, so the line
    // can be changed there as a promotion would have changed it. The cancel that follows then
    // finds a line to put back.
    beforeTender = [this] {
        // The line was priced by a variant promotion held for the sale: 8.00 in place of 12.00.
        CurrentDocument().Header.AllowPromo = QStringLiteral("Y");
        TVariantPromoItem tier;
        tier.VariantCode = QStringLiteral("VAR1");
        tier.Multiple = 1;
        // The held promotion is a global list. It is emptied at the end of the test, because an
        // entry left in it would be seen by whatever runs next in the same process.
        Glob().VariantPromoList.push_back(tier);
        SqlBatch b;
        b.add(
            QStringLiteral("UPDATE TempDetails SET Variant = ?, PromotionType = ?, PromotionCode = ?, PriceChange = ?, "
                           "OldPrice = ?, Price = ?, PriceIncl = ?, LineTotalIncl = ?"),
            {QStringLiteral("VAR1"), QStringLiteral("V"), QStringLiteral("VARPX"), QStringLiteral("N"), 12.0, 8.0, 8.0,
             8.0});
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText;
    };
    EXPECT_FALSE(f.RunSale());
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM TempHeader")), QStringList{f.TempDocNo});
    // The line goes from 8.00 back to 12.00. The script wrote 12.00 to OldPrice alone, so this
    // value shows that the old price was restored.
    EXPECT_EQ(column(QStringLiteral("SELECT PriceIncl FROM TempDetails")).value(0).toDouble(), 12.0) << dialogText();
    Glob().VariantPromoList.clear();
}

// The header claims 4.00 in cheques and 6.00 in cards, which add up to the 10.00 due, but no
// payment rows back them. The check compares the header with the rows after the tender and before
// the first request, and stops at the cheques, so the cards are not mentioned.
TEST_F(VasSaleTest, VerifyPaymentsStopsAtTheFirstMismatchBeforeAnyRequest)
{
    // Cheques and cards tendered, neither captured as payment rows: cheques are checked first.
    tenderAnswer = QStringLiteral("OK");
    beforeTender = [] {
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.Cheques = 4;
        h.CreditCards = 6;
        h.Tendered = 10;
    };
    TVasSaleFlow& f = makeFlow(TVasVersion::D);
    EXPECT_FALSE(f.RunSale());
    ASSERT_EQ(codes().count(QStringLiteral("STF-005")), 1) << dialogText();
    EXPECT_TRUE(dialogText().contains(QStringLiteral("CHEQUES"))) << dialogText();
    EXPECT_FALSE(dialogText().contains(QStringLiteral("CARDS"))) << dialogText();
    EXPECT_EQ(callRequests, 0);
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    // The tender was taken: it stays on record for a supervisor.
    const QList<TVasLedgerRow> kept = ledger();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Event, QStringLiteral("Tender"));
    EXPECT_TRUE(kept[0].TenderText.contains(QStringLiteral("Cheques 4.00"))) << kept[0].TenderText;
    EXPECT_TRUE(kept[0].TenderText.contains(QStringLiteral("Credit Cards 6.00"))) << kept[0].TenderText;
}

// ---- the ledger ----

TEST_F(VasSaleTest, ThreeLinesTheSecondRefused)
{
    amounts = {10, 20, 30};
    // Answers are used up in the order they are queued: sold, refused, sold. The third one is
    // there so that a flow that wrongly went on would be answered and show up as a third request.
    answerSold(TVasVersion::A);
    answerRefused(TVasVersion::A);
    answerSold(TVasVersion::A);
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    dialogs.answerNext(true); // "Ready to Process Sale?"
    EXPECT_FALSE(f.Confirm());

    // The third line was never asked for.
    ASSERT_EQ(fake.requests.size(), 2);
    // The amounts in the requests prove the order of the lines: 10 goes out first, 20 second.
    EXPECT_TRUE(fake.requests[0].contains("<Amount>10</Amount>"));
    EXPECT_TRUE(fake.requests[1].contains("<Amount>20</Amount>"));
    EXPECT_TRUE(codes().contains(QStringLiteral("071-015"))) << dialogText();
    EXPECT_TRUE(dialogText().contains(QStringLiteral("Cannot SELL Item.\rVodacom R20\rProduct out of stock")));

    // Nothing stored; the refused line is gone, the others stay; the first carries its answer.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {f.TempDocNo}), 2);
    // The first line has the switch's reference in Text4. The second entry belongs to the line of
    // 30, which was not asked for and so has no reference; the refused line of 20 is missing from
    // the list.
    EXPECT_EQ(column(QStringLiteral("SELECT Text4 FROM TempDetails WHERE DocNo = ? ORDER BY LineNo"), {f.TempDocNo}),
              (QStringList{QStringLiteral("TR-1"), QString()}));
    // The header is totalled again after the refused line is removed: 60 less 20 leaves 40, the
    // sum of the lines of 10 and 30.
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.TotalIncl, 40.0);

    const QList<TVasLedgerRow> kept = ledger();
    // One row for each request that went out. The row of the refused line stays although the line
    // itself is deleted, since it still has to be settled.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].Status, kVasLedgerConfirmed);
    EXPECT_EQ(kept[0].References, QStringLiteral("TR-1/V-9"));
    EXPECT_EQ(kept[0].Client, QStringLiteral("savc"));
    EXPECT_EQ(kept[0].Event, QStringLiteral("GetVoucher"));
    EXPECT_DOUBLE_EQ(kept[0].Amount, 10.0);
    EXPECT_EQ(kept[1].Status, kVasLedgerRefused);
    EXPECT_EQ(kept[1].Message, QStringLiteral("Product out of stock"));
    for (const TVasLedgerRow& r : kept) {
        EXPECT_EQ(r.TempDocNo, f.TempDocNo);
        // Each row carries the tender of the whole sale, 60.00, not its own amount, so a single
        // row is enough to tell what the customer handed over.
        EXPECT_EQ(r.TenderText, QStringLiteral("Cash 60.00"));
        EXPECT_NE(r.LineRecID, 0);
    }
    // The cashier is told what to hand back and that the first voucher is on record.
    EXPECT_TRUE(dialogText().contains(QStringLiteral("Hand back to the customer what was tendered:\rCash 60.00")))
        << dialogText();
    EXPECT_TRUE(dialogText().contains(QStringLiteral("The switch confirmed 1 item (10.00)"))) << dialogText();
    // After a refusal the sale is abandoned, not merely paused: the flow has told the cashier to
    // hand the tender back.
    EXPECT_EQ(f.stage(), TVasSaleStage::Abandoned);
}

TEST_F(VasSaleTest, TheLedgerRowIsCommittedBeforeTheSwitchReceivesTheRequest)
{
    // A connection of its own sees what has been committed and not what the flow's connection
    // still holds open. Counting the rows over the flow's own connection would also find an
    // uncommitted row and prove nothing.
    auto other = secondConnection();
    QList<int> rowsSeen;
    // Called as the request reaches the switch, so the count is taken at the moment that matters.
    // A query that fails gives -1, which cannot be taken for a plain count of 0.
    fake.onRequest = [&](const QByteArray&) {
        TillQuery q(QStringLiteral("SELECT COUNT(*) FROM SysInFlightRequests WHERE Kind = ? AND Status = ?"),
                    {kVasLedgerKind, kVasLedgerSent}, *other);
        rowsSeen << (q.first() ? q.value(0).toInt() : -1);
    };
    answerSold(TVasVersion::C);
    TVasSaleFlow& f = makeFlow(TVasVersion::C);
    ASSERT_TRUE(f.RunSale()) << dialogText();
    // A single entry of 1: one request came in, and its row was already committed as sent at that
    // time.
    EXPECT_EQ(rowsSeen, QList<int>{1});
    // Completion removed it with the sale.
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_TRUE(logLines.contains(QStringLiteral("Tender accepted: Tendered=10.00, Change=0.00")))
        << logLines.join('\n');
}

TEST_F(VasSaleTest, ARequestThatCannotBeRecordedIsNotSent)
{
    // Refuses the ledger's inserts. The request depends on its record, since a request that went
    // out without one could not be traced if the answer failed to come.
    RefusedWrites refused(db(), QStringLiteral("SysInFlightRequests"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error();
    answerSold(TVasVersion::A);
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    EXPECT_FALSE(f.RunSale());
    EXPECT_TRUE(fake.requests.isEmpty());
    // The tender is recorded first: already that write fails, and nothing goes to the switch.
    EXPECT_TRUE(dialogText().contains(kVasTenderNotRecorded)) << dialogText();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
}

// ---- what the cashier hands back ----

struct HandBackCase {
    const char* name;
    double cashTyped; // through the tender screen; below 0: the header is scripted below
    double cashNet; // scripted: the header's cash, net of change
    double change; // scripted: the change
    double card; // scripted: the card payment
    bool deviceChange; // a cash device paid the change out at the tender
    const char* handBack;
};

class HandBack : public VasSaleTest, public ::testing::WithParamInterface<HandBackCase> {};

// The switch leaves a R20 voucher unanswered after the tender: the message and the ledger name
// what the customer handed over, not the header's cash net of change.
TEST_P(HandBack, TheMessageAndTheLedgerNameWhatTheCustomerHandedOver)
{
    // Copied, not referenced, because the tender script below captures the case by value as well
    // and so does not depend on how long the parameter lives.
    const HandBackCase c = GetParam();
    amounts = {20};
    fake.byEvent["GetVoucher"] << FakeVasAnswer::hangUp();
    // A typed amount goes through the fixture's cash tender. A negative one skips that and writes
    // the header directly, which is how card and split tenders are built.
    if (c.cashTyped >= 0) {
        cash = c.cashTyped;
    } else {
        tenderAnswer = QStringLiteral("OK");
        beforeTender = [c] {
            TDocHeaderGroup& h = CurrentDocument().Header;
            h.Cash = c.cashNet;
            h.TenderChange = c.change;
            h.CreditCards = c.card;
            // Tendered is the gross sum. In the split case 10 net cash + 40 change + 10 card = 60,
            // and the message has to name 10 + 40 = 50 as cash and 10 as cards.
            h.Tendered = c.cashNet + c.change + c.card;
        };
    }
    // The setting is global, so it is kept and put back. It is put back before the first ASSERT
    // that follows the sale, because a failed ASSERT leaves the test at once and would skip it.
    const QString device = Glob().CashCollectActive;
    Glob().CashCollectActive = c.deviceChange ? QStringLiteral("Y") : QStringLiteral("N");
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    EXPECT_FALSE(f.RunSale());
    Glob().CashCollectActive = device;

    const QString expected = QString::fromLatin1(c.handBack);
    EXPECT_TRUE(dialogText().contains(QStringLiteral("Hand back to the customer what was tendered:\r") + expected))
        << dialogText();
    const QList<TVasLedgerRow> kept = ledger();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Status, kVasLedgerUnknown);
    EXPECT_EQ(kept[0].TenderText, expected);
    // Reads the column itself besides going through the ledger's own read, so the text is shown to
    // be stored under the sale's temporary number and not put together when it is displayed.
    EXPECT_EQ(column(QStringLiteral("SELECT TenderText FROM SysInFlightRequests WHERE TempDocNo = ?"), {f.TempDocNo}),
              QStringList{expected});
}

// Where no change was given, the larger note is handed back whole: 50.00 for a sale of 20.00.
// Where a device has already paid out 30.00, the text still names the 50.00 but adds the change,
// so that it is not handed back a second time.
INSTANTIATE_TEST_SUITE_P(Tenders, HandBack,
                         ::testing::Values(HandBackCase{"ExactCash", 20, 0, 0, 0, false, "Cash 20.00"},
                                           HandBackCase{"ALargerNoteNoChangeGiven", 50, 0, 0, 0, false, "Cash 50.00"},
                                           HandBackCase{"ACard", -1, 0, 0, 20, false, "Credit Cards 20.00"},
                                           HandBackCase{"SplitCardAndANote", -1, 10, 40, 10, false,
                                                        "Cash 50.00, Credit Cards 10.00"},
                                           HandBackCase{"ADevicePaidTheChange", -1, 20, 30, 0, true,
                                                        "Cash 50.00 (change of 30.00 already given)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A till ended between the tender and the switch's answer leaves the rows as they were then:
// they already carry the tender, and a sale that sent nothing keeps a row of its own.
TEST_F(VasSaleTest, TheTenderIsOnRecordBeforeTheFirstRequestLeaves)
{
    // A note of 50 for a sale of 20 keeps the two figures apart, so a row that recorded the price
    // in place of the tender would be noticed.
    amounts = {20};
    cash = 50;
    auto other = secondConnection();
    QStringList seen;
    // Lists the rows as a second connection sees them while the request is out. This is the state
    // a till would leave behind if it ended at that moment.
    fake.onRequest = [&](const QByteArray&) {
        TillQuery q(QStringLiteral("SELECT Status, TranType, TenderText FROM SysInFlightRequests WHERE Kind = ?"),
                    {kVasLedgerKind}, *other);
        if (q.open())
            while (q.next())
                seen << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ') +
                            q.value(2).toString();
    };
    answerSold(TVasVersion::A);
    int tendered = 0;
    beforeTender = [&] { ++tendered; };
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    // Right after the tender, before any request: the sale's own row holds the note.
    f.hooks().RequestsStarting = [&] {
        const QList<TVasLedgerRow> rowsNow = ledger();
        ASSERT_EQ(rowsNow.size(), 1);
        EXPECT_EQ(rowsNow[0].Status, kVasLedgerTendered);
        EXPECT_EQ(rowsNow[0].Event, QStringLiteral("Tender"));
        EXPECT_EQ(rowsNow[0].TenderText, QStringLiteral("Cash 50.00"));
        // The tender's own row holds the amount handed over, 50.00, and not the 20.00 of the sale,
        // since no line has been asked for yet.
        EXPECT_DOUBLE_EQ(rowsNow[0].Amount, 50.0);
    };
    EXPECT_TRUE(f.RunSale()) << dialogText();
    EXPECT_EQ(tendered, 1);
    // The request row took the tender row's place, with the tender, before it left.
    EXPECT_EQ(seen, QStringList{QStringLiteral("S GetVoucher Cash 50.00")});
    EXPECT_TRUE(ledger().isEmpty()) << "a stored sale leaves no row";
}

TEST_F(VasSaleTest, AnUnansweredRequestIsNeverSentAgain)
{
    // The hang-up is followed by a queued good answer. A flow that tried again would get that
    // answer and sell, so the single request counted below shows that no second attempt was made.
    fake.byEvent["GetVoucher"] << FakeVasAnswer::hangUp();
    answerSold(TVasVersion::A);
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    EXPECT_FALSE(f.RunSale());
    ASSERT_EQ(fake.requests.size(), 1);
    QList<TVasLedgerRow> kept = ledger();
    ASSERT_EQ(kept.size(), 1);
    // No answer is recorded as unknown and not as refused, since the switch may have sold the
    // voucher before the line broke.
    EXPECT_EQ(kept[0].Status, kVasLedgerUnknown);
    EXPECT_TRUE(dialogText().contains(QStringLiteral("The switch did not answer 1 request"))) << dialogText();

    // A second confirm on the same screen is refused: nothing tendered, nothing sent.
    const int tendered = tenders;
    // Answers the opening question of the second Confirm, so that it gets past the question and is
    // turned down for the unknown request.
    dialogs.answerNext(true);
    EXPECT_FALSE(f.Confirm());
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(kVasUnknownHeld));
    EXPECT_EQ(tenders, tendered);
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(ledger().size(), 1);
}

TEST_F(VasSaleTest, ALineUpdateThatFailsKeepsTheSwitchsReferences)
{
    answerSold(TVasVersion::C);
    // Refuses updates but not inserts: the working document can be written, and the failure comes
    // when the switch's answer is to be saved on the line.
    RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Update);
    ASSERT_TRUE(refused.isActive()) << refused.error();
    TVasSaleFlow& f = makeFlow(TVasVersion::C);
    EXPECT_FALSE(f.RunSale());
    const QList<TVasLedgerRow> kept = ledger();
    ASSERT_EQ(kept.size(), 1);
    // The switch did sell the voucher, so the row stays confirmed with its references even though
    // the line could not take them. For a sale that is not stored, this row is what still names
    // the voucher.
    EXPECT_EQ(kept[0].Status, kVasLedgerConfirmed);
    EXPECT_EQ(kept[0].References, QStringLiteral("TR-1/V-9"));
    EXPECT_TRUE(kept[0].Message.startsWith(QStringLiteral("The line's update failed"))) << kept[0].Message;
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
}

TEST_F(VasSaleTest, AReplyThatAnswersAnotherRequestIsKeptAsUnanswered)
{
    // Replies with the event Authentication to a request for SyntellConfirm. The reply is well
    // formed and reports success, so it has to be rejected for its event.
    fake.byEvent["SyntellConfirm"] << FakeVasAnswer::line(FakeVasReply::make("Authentication", "0", "S-1001"));
    TVasSaleFlow& f = makeFlow(TVasVersion::B);
    EXPECT_FALSE(f.RunSale());
    // The request window is closed again although the exchange failed; a missing end would leave
    // the screen in its waiting state.
    EXPECT_EQ(requestWindow, (QStringList{QStringLiteral("start"), QStringLiteral("end")}));
    const QList<TVasLedgerRow> kept = ledger();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Status, kVasLedgerUnknown);
    EXPECT_TRUE(kept[0].Message.contains(QLatin1String("a reply to another request"))) << kept[0].Message;
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {f.TempDocNo}), 0);
    // The unknown result blocks a further sale on the same flow, as with an unanswered request,
    // and the request count stays at 1.
    EXPECT_FALSE(f.Confirm());
    EXPECT_EQ(fake.requests.size(), 1);
}

// The electricity tokens are bought before the tender: the request joins the sale once its line
// is written, and goes with the sale's rows; a cancelled tender clears it as unsold.
TEST_F(VasSaleTest, ARequestMadeBeforeTheLineJoinsTheSale)
{
    TVasLedgerEntry tokens;
    tokens.Client = QStringLiteral("sael");
    tokens.Event = QStringLiteral("GetVoucher");
    tokens.LineReference = QStringLiteral("MTR-1");
    tokens.Amount = 10;
    // Recorded without a document number or line, because neither exists yet at this point.
    ASSERT_TRUE(svl_Record(tokens)) << Glob().LastErrorText;
    answerSold(TVasVersion::D);
    TVasSaleFlow& f = makeFlow(TVasVersion::D);
    // The earliest place where the line can be looked up: its RecID comes from the database when
    // the working document is written, before the tender asks for money.
    beforeTender = [&] {
        const QString recId =
            column(QStringLiteral("SELECT RecID FROM TempDetails WHERE DocNo = ?"), {f.TempDocNo}).value(0);
        ASSERT_TRUE(svl_Attach(tokens, f.TempDocNo, recId.toLongLong())) << Glob().LastErrorText;
        ASSERT_EQ(svl_ReadRows(f.TempDocNo, attachedRows), true);
    };
    ASSERT_TRUE(f.RunSale()) << dialogText();
    ASSERT_EQ(attachedRows.size(), 1);
    EXPECT_EQ(attachedRows[0].Event, QStringLiteral("GetVoucher"));
    EXPECT_NE(attachedRows[0].LineRecID, 0);
    // The attached row is removed together with the stored sale, though it was recorded before the
    // flow began. That depends on svl_Attach having tied it to the sale's temporary number.
    EXPECT_TRUE(ledger().isEmpty());

    TVasLedgerEntry unsold = tokens;
    ASSERT_TRUE(svl_Record(unsold));
    ASSERT_EQ(ledger().size(), 1);
    // The other way out for such a request: without a sale to join, it is cleared explicitly and
    // leaves no row to settle.
    EXPECT_TRUE(svl_ClearUnsold(unsold));
    EXPECT_TRUE(ledger().isEmpty());
}

TEST_F(VasSaleTest, ARequestThatNeverLeftLeavesNoRow)
{
    // Not connected: the write never starts.
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    // The three steps must run in this order and the chain stops at the first that fails. They are
    // called one by one because the test needs a written line but no tender.
    ASSERT_TRUE(f.Init_Sale() && f.Calc_HeaderTotals() && f.Create_TempDocument()) << dialogText();
    QList<QSqlRecord> lines;
    TillQuery q(QStringLiteral("SELECT * FROM TempDetails WHERE DocNo = ?"), {f.TempDocNo});
    ASSERT_TRUE(q.readRecords(lines));
    ASSERT_EQ(lines.size(), 1);
    TVasRequest request;
    request.eventType = QStringLiteral("GetVoucher");
    TVasExchange step;
    // Calls Sell directly with a client that has not been connected. NotSent differs from unknown:
    // it is certain that nothing left the till, so there is nothing to ask the provider and no row
    // is kept.
    EXPECT_EQ(f.Sell(client, lines[0], request.eventType, QStringLiteral("R1"), 10, request, step),
              TVasLedgerOutcome::NotSent);
    EXPECT_FALSE(step.sent);
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_TRUE(fake.requests.isEmpty());
}

TEST_F(VasSaleTest, AnUnreadableWorkingDocumentSendsNothing)
{
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    ASSERT_TRUE(f.Init_Sale() && f.Calc_HeaderTotals() && f.Create_TempDocument()) << dialogText();
    // Renaming the table makes the read of the lines fail with a real database error, after the
    // document has been written in full.
    SqlBatch rename;
    rename.add(SqlStatement(QStringLiteral("ALTER TABLE TempDetails RENAME TO TempDetailsAway")));
    ASSERT_TRUE(db().til_ExecSQL(rename, false)) << Glob().LastErrorText;
    EXPECT_FALSE(f.Process_Lines());
    // Renamed back before the checks on the outcome, so that a failing check cannot leave the
    // database without the table that other tests use.
    SqlBatch back;
    back.add(SqlStatement(QStringLiteral("ALTER TABLE TempDetailsAway RENAME TO TempDetails")));
    ASSERT_TRUE(db().til_ExecSQL(back, false)) << Glob().LastErrorText;
    // value() gives an empty string for a position out of range, so an empty list of codes fails
    // the comparison instead of crashing the test.
    EXPECT_EQ(codes().value(codes().size() - 1), QStringLiteral("071-012"));
    EXPECT_TRUE(dialogText().contains(QStringLiteral("SQL Error on Table: TempDetails :-"))) << dialogText();
    EXPECT_EQ(callRequests, 0);
    EXPECT_TRUE(fake.requests.isEmpty());
}

// ---- completion in one unit of work ----

struct RefusalCase {
    const char* table;
    // The kind of write to refuse. The table below uses inserts, an update and deletes, since the
    // completion does all three.
    int operations;
    const char* rows = ""; // the refused rows, as the trigger's condition; empty: every row
};
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.table; }

class CompletionRefused : public VasSaleTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CompletionRefused, NothingStoredThenCompleteAgainStoresItOnce)
{
    answerSold(TVasVersion::B);
    TVasSaleFlow& f = makeFlow(TVasVersion::B);
    // Kept as the text the database returns and compared as text, so that the check is for an
    // untouched value.
    const QString tillCashBefore =
        column(QStringLiteral("SELECT Cash FROM POSTillMaster WHERE TillNo = ?"), {Glob().SessionTillNo}).value(0);
    {
        // The refusal ends with this block. The Confirm after it therefore runs against a working
        // database, as if the trouble had passed in the meantime.
        RefusedWrites refused(db(), QString::fromLatin1(GetParam().table), GetParam().operations,
                              QString::fromLatin1(GetParam().rows));
        ASSERT_TRUE(refused.isActive()) << refused.error();
        EXPECT_FALSE(f.RunSale());
        // Sold means that the switch has delivered but the sale is not stored. This stage is what
        // lets the next Confirm go straight to the completion.
        EXPECT_EQ(f.stage(), TVasSaleStage::Sold);
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
        EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0);
        EXPECT_EQ(count(QStringLiteral("DOCPayments")), 0);
        EXPECT_EQ(count(QStringLiteral("DocBluPayments")), 0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {QStringLiteral("POSCSH")}), 0);
        EXPECT_EQ(
            column(QStringLiteral("SELECT Cash FROM POSTillMaster WHERE TillNo = ?"), {Glob().SessionTillNo}).value(0),
            tillCashBefore);
        // The working document is whole under its temporary number, the request on record.
        EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM TempHeader")), QStringList{f.TempDocNo});
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {f.TempDocNo}), 1);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM TempBluPayments WHERE DocNo = ?"), {f.TempDocNo}), 1);
        ASSERT_EQ(ledger().size(), 1);
        EXPECT_TRUE(dialogText().contains(QStringLiteral("press confirm again to store it"))) << dialogText();
        // The success text must not appear while nothing is stored; it is expected as the last
        // dialog once the second Confirm has gone through.
        EXPECT_FALSE(dialogText().contains(kVasPaymentProcessed));
    }
    // Confirm again only completes: no second tender, no second request.
    EXPECT_TRUE(f.Confirm()) << dialogText();
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("DocBluPayments")), 1);
    // The bill payment row was written under the temporary number and has to carry the final
    // number once stored.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DocBluPayments")), QStringList{f.FinalDocNo});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ? AND DocNo = ?"),
                   {QStringLiteral("POSCSH"), f.FinalDocNo}),
              1);
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(kVasPaymentProcessed));
}

// Each row breaks the completion at another write, from the header to the removal of the working
// lines. All must give the same result, so the writes have to stand in one unit of work: a delete
// that fails also undoes the documents and the till's cash.
INSTANTIATE_TEST_SUITE_P(
    Tables, CompletionRefused,
    ::testing::Values(RefusalCase{"DOCHeader", RefusedWrites::Insert}, RefusalCase{"DOCDetails", RefusedWrites::Insert},
                      RefusalCase{"DocBluPayments", RefusedWrites::Insert},
                      RefusalCase{"POSTillMaster", RefusedWrites::Update},
                      RefusalCase{"SVRTrig", RefusedWrites::Insert},
                      // the completion's removal (the tender's own row is
                      // taken over when the request is recorded)
                      RefusalCase{"SysInFlightRequests", RefusedWrites::Delete, "OLD.Status <> 'T'"},
                      RefusalCase{"TempDetails", RefusedWrites::Delete}));

struct UnknownCommitCase {
    const char* name;
    // Both faults report a failure to the flow, but one strikes after the data was committed and
    // the other after it was rolled back. From the error alone the flow cannot tell them apart.
    TtData::CommitFault fault;
};
std::ostream& operator<<(std::ostream& os, const UnknownCommitCase& c) { return os << c.name; }

class CompletionOutcomeUnknown : public VasSaleTest, public ::testing::WithParamInterface<UnknownCommitCase> {};

TEST_P(CompletionOutcomeUnknown, IsLookedUpBeforeItIsStoredAgain)
{
    answerSold(TVasVersion::C);
    TVasSaleFlow& f = makeFlow(TVasVersion::C);
    bool injected = false;
    f.hooks().Completing = [&] {
        // std::exchange returns the old value while setting the new one, so the fault is injected
        // at the first completion and not again. The second Confirm would otherwise meet the same
        // fault.
        if (!std::exchange(injected, true))
            db().injectCommitFault(GetParam().fault);
    };
    EXPECT_FALSE(f.RunSale());
    EXPECT_TRUE(dialogText().contains(QStringLiteral("could not confirm that the sale was stored"))) << dialogText();
    EXPECT_EQ(f.stage(), TVasSaleStage::Sold);
    const int storedFirst = count(QStringLiteral("DOCHeader"));
    // 1 row if the commit had gone through, 0 if it was rolled back. This proves that the fault
    // did what the case says before the recovery is tested.
    EXPECT_EQ(storedFirst, GetParam().fault == TtData::CommitFault::AfterCommit ? 1 : 0);

    // Starts from one stored sale or from none and has to end with exactly one in both cases, so
    // the flow must look the sale up before it writes.
    EXPECT_TRUE(f.Confirm()) << dialogText();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {QStringLiteral("POSCSH")}), 1);
    EXPECT_EQ(tenders, 1);
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    TUnsettledCommit kept;
    EXPECT_FALSE(sfg_ReadUnsettledCommit(kept)) << "nothing is left to look up";
    // The invoice still has to come out, also in the case where the first attempt had already
    // stored the sale and the second Confirm merely finds it.
    EXPECT_TRUE(printedText().contains(QStringLiteral("Cash Sale No. :  ") + f.FinalDocNo));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CompletionOutcomeUnknown,
    ::testing::Values(UnknownCommitCase{"StoredButReportedFailed", TtData::CommitFault::AfterCommit},
                      UnknownCommitCase{"RolledBackAndReportedFailed", TtData::CommitFault::AfterRollback}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VasSaleTest, ASaleLeftUnstoredWhenTheScreenClosesStaysListedWithItsTender)
{
    answerSold(TVasVersion::D);
    TVasSaleFlow& f = makeFlow(TVasVersion::D);
    {
        // The refusal covers the sale alone and is lifted before the screen closes, so what
        // remains afterwards is left by the flow and not by a blocked write.
        RefusedWrites refused(db(), QStringLiteral("DOCHeader"), RefusedWrites::Insert);
        EXPECT_FALSE(f.RunSale());
    }
    f.ScreenClosing();
    const QList<TVasLedgerRow> kept = ledger();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Status, kVasLedgerConfirmed);
    EXPECT_EQ(kept[0].TenderText, QStringLiteral("Cash 10.00"));
    EXPECT_TRUE(dialogText().contains(QStringLiteral("The switch sold this sale, but it was NOT stored")))
        << dialogText();
}

// ---- a sale of each version ----

class WholeSale : public VasSaleTest, public ::testing::WithParamInterface<TVasVersion> {};

TEST_P(WholeSale, FromConfirmToOneStoredDocumentAndItsSlips)
{
    const TVasVersion v = GetParam();
    // Version A sells three lines for 60, the others one line for 10. The number of requests and
    // stored lines is therefore taken from the size of amounts and not fixed.
    if (v == TVasVersion::A)
        amounts = {10, 20, 30};
    // One answer is queued for each line; a line without an answer would break the sale off.
    answerSold(v, int(amounts.size()));
    TVasSaleFlow& f = makeFlow(v);
    // The till's cash is compared as a difference, since the test does not set the starting value.
    // It must rise by exactly the sale's total.
    const double cashBefore =
        column(QStringLiteral("SELECT Cash FROM POSTillMaster WHERE TillNo = ?"), {Glob().SessionTillNo})
            .value(0)
            .toDouble();
    if (v == TVasVersion::A)
        dialogs.answerNext(true); // "Ready to Process Sale?"
    ASSERT_TRUE(f.Confirm()) << dialogText();
    const double total = v == TVasVersion::A ? 60 : 10;

    EXPECT_EQ(f.stage(), TVasSaleStage::Completed);
    EXPECT_EQ(fake.requests.size(), amounts.size());
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE TxTp = ?"), {QStringLiteral("POSCSH")}),
              QStringList{f.FinalDocNo});
    // The sign of the header is a fixed trait of the version: A and C store C, B and D store D.
    EXPECT_EQ(column(QStringLiteral("SELECT DrCr FROM DOCHeader")).value(0),
              v == TVasVersion::A || v == TVasVersion::C ? QStringLiteral("C") : QStringLiteral("D"));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCDetails WHERE DocNo = ?"), {f.FinalDocNo}),
              int(amounts.size()));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ? AND DocNo = ?"),
                   {QStringLiteral("POSCSH"), f.FinalDocNo}),
              1);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT Cash FROM POSTillMaster WHERE TillNo = ?"), {Glob().SessionTillNo})
                         .value(0)
                         .toDouble(),
                     cashBefore + total);
    // Just B and D write a bill payment row; for A and C the stored table has to stay empty.
    const bool billRow = v == TVasVersion::B || v == TVasVersion::D;
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DocBluPayments")),
              billRow ? QStringList{f.FinalDocNo} : QStringList{});
    for (const char* table : {"TempHeader", "TempDetails", "TempPayments", "TempBluPayments"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
    EXPECT_TRUE(ledger().isEmpty());
    // The switch's answer is stored with the line.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Text4 FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {f.FinalDocNo}).value(0),
        QStringLiteral("TR-1"));
    if (v == TVasVersion::A || v == TVasVersion::C) {
        // mid(9, 1) takes the tenth character, counted from 0, which has to be a B in versions A
        // and C.
        EXPECT_EQ(column(QStringLiteral("SELECT SapDocNo FROM DOCDetails WHERE DocNo = ?"), {f.FinalDocNo})
                      .value(0)
                      .mid(9, 1),
                  QStringLiteral("B"));
    }
    // The tax invoice prints from the stored document (version B's screens add it themselves).
    const QString printed = printedText();
    EXPECT_EQ(printed.contains(QStringLiteral("TAX INVOICE")), v != TVasVersion::B) << printed;
    if (v != TVasVersion::B) {
        EXPECT_TRUE(printed.contains(QStringLiteral("Cash Sale No. :  ") + f.FinalDocNo)) << printed;
        EXPECT_TRUE(printed.contains(QStringLiteral("Total Line Items  : %1").arg(amounts.size()))) << printed;
    }
    if (v == TVasVersion::A) {
        EXPECT_TRUE(sfg_DialogLog().last().message.contains(kVasVoucherSuccess));
    }
    // The global mark for an open document has to be empty again, or the next document would start
    // with this one still seen as open.
    EXPECT_EQ(Glob().OpenDocumentTxTp, QString());
}

INSTANTIATE_TEST_SUITE_P(Versions, WholeSale,
                         ::testing::Values(TVasVersion::A, TVasVersion::B, TVasVersion::C, TVasVersion::D),
                         [](const auto& info) { return std::string(versionName(info.param)); });

// A card tender: the payment row is stored with the sale and the card slip follows the invoice.
TEST_F(VasSaleTest, ACardTenderedSalePrintsTheCardSlipAfterTheInvoice)
{
    setParam(QStringLiteral("BRANCH"), 41, QStringLiteral("N"));
    setParam(QStringLiteral("USER"), 132, QStringLiteral("Y"));
    tenderAnswer = QStringLiteral("OK");
    beforeTender = [] {
        TCurrentDocument& doc = CurrentDocument();
        // Clears the payment record before it is filled, so that no field is carried over from an
        // earlier payment.
        st_Clear_Payment();
        doc.Payment.PayCode = QStringLiteral("CR");
        doc.Payment.LineNo = 1;
        doc.Payment.Amount = 10;
        doc.Payment.CardNo = QStringLiteral("************4242");
        doc.Payment.CardType = QStringLiteral("VISA");
        doc.Payment.AuthCode = QStringLiteral("A1B2");
        ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText;
        // The header has to agree with the payment row just written: version D compares the two
        // after the tender and stops the sale if they differ.
        doc.Header.CreditCards = 10;
        doc.Header.Tendered = 10;
    };
    answerSold(TVasVersion::D);
    TVasSaleFlow& f = makeFlow(TVasVersion::D);
    ASSERT_TRUE(f.RunSale()) << dialogText();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE DocNo = ? AND PayCode = ?"),
                   {f.FinalDocNo, QStringLiteral("CR")}),
              1);
    const QList<QByteArray> jobs = printer.settledJobs();
    // Two separate jobs in a fixed order: the invoice comes first and the card slip second, so the
    // indexes below stand for the documents.
    ASSERT_EQ(jobs.size(), 2);
    const QString invoice = sfgt_ReadEscPos(jobs[0]).lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(invoice.contains(QStringLiteral("Credit Cards.......:        10.00"))) << invoice;
    const QString slip = sfgt_ReadEscPos(jobs[1]).lines().join(QLatin1Char('\n'));
    // BRANCH 41 not "Y": the stand-alone terminal's layout, both copies.
    EXPECT_TRUE(slip.contains(QStringLiteral("OFFLINE PED"))) << slip;
    EXPECT_TRUE(slip.contains(QStringLiteral("MERCHANT COPY"))) << slip;
    EXPECT_TRUE(slip.contains(QStringLiteral("SALE AMOUNT:                      10.00"))) << slip;
    // Shows that the slip is a job of its own and that the invoice was not simply printed again.
    EXPECT_FALSE(slip.contains(QStringLiteral("TAX INVOICE"))) << slip;
}

// A refused sale paid by card: an approval the card payments reverse when the sale is cleared
// must not be refunded by hand as well; a card payment without one is.
class CardRefund : public VasSaleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CardRefund, TheCashierIsToldWhetherToRefundByHand)
{
    const bool approvalOnRecord = GetParam();
    tenderAnswer = QStringLiteral("OK");
    TVasSaleFlow& f = makeFlow(TVasVersion::B);
    beforeTender = [&] {
        TCurrentDocument& doc = CurrentDocument();
        st_Clear_Payment();
        doc.Payment.PayCode = QStringLiteral("CR");
        doc.Payment.LineNo = 1;
        doc.Payment.Amount = 10;
        ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText;
        doc.Header.CreditCards = 10;
        doc.Header.Tendered = 10;
        // Puts an approved card request on record under the sale's temporary number. That number
        // exists by now because the script runs after the working document is written.
        if (approvalOnRecord) {
            TInFlightRequest card;
            card.Kind = QStringLiteral("CARD");
            card.Issuer = QStringLiteral("TJ");
            card.Reference = QStringLiteral("CARD-1");
            card.TxTp = QStringLiteral("POSCSH");
            card.TempDocNo = f.TempDocNo;
            card.Amount = 10;
            card.Status = kInFlightApproved;
            ASSERT_TRUE(sfg_RecordInFlight(card)) << Glob().LastErrorText;
        }
    };
    answerRefused(TVasVersion::B);
    EXPECT_FALSE(f.RunSale());
    EXPECT_TRUE(dialogText().contains(QStringLiteral("Credit Cards 10.00"))) << dialogText();
    // Exactly one of the two texts may appear. Both would refund the customer twice, and neither
    // would leave the cashier without a word on the card.
    EXPECT_EQ(dialogText().contains(kVasCardReversedOnClear), approvalOnRecord) << dialogText();
    EXPECT_EQ(dialogText().contains(kVasManualCardRefund), !approvalOnRecord) << dialogText();
}

INSTANTIATE_TEST_SUITE_P(Approval, CardRefund, ::testing::Bool());

// The tender screen itself, run as the flow's tender runner.
TEST_F(VasSaleTest, TheTenderScreenIsTheFlowsRunner)
{
    answerSold(TVasVersion::C);
    TVasSaleFlow& f = makeFlow(TVasVersion::C);
    // Replaces the fixture's scripted tender, so the amounts come from the keys pressed below and
    // not from the cash knob.
    f.hooks().RunTender = svas_TenderRunner();
    double due = 0;
    // Registered before the sale starts, because the screen opens inside RunSale and the handler
    // has to work it from there.
    screens.on<TfrmWQM003T>([&](TfrmWQM003T& t) {
        due = CurrentDocument().Header.TotalIncl;
        TAmountEdit* e = t.field(TenderField::Cash);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("20.00"));
        // Return enters the typed amount before the accept button is pressed. Firing the close
        // timer then closes the screen without waiting for the real delay.
        QTest::keyClick(e, Qt::Key_Return);
        t.findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
        t.closeTimer()->fire();
    });
    ASSERT_TRUE(f.RunSale()) << dialogText();
    EXPECT_DOUBLE_EQ(due, 10.0);
    // 20.00 typed less 10.00 due gives 10.00, checked in the stored header and on the printed
    // invoice.
    EXPECT_EQ(column(QStringLiteral("SELECT TenderChange FROM DOCHeader")).value(0).toDouble(), 10.0);
    EXPECT_TRUE(printedText().contains(QStringLiteral("Change Given.......:        10.00"))) << printedText();
}

TEST_F(VasSaleTest, DeleteTempLineTakesTheLineAndReTotalsTheHeader)
{
    amounts = {10, 20};
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    ASSERT_TRUE(f.Init_Sale() && f.Calc_HeaderTotals() && f.Create_TempDocument()) << dialogText();
    const QStringList ids =
        column(QStringLiteral("SELECT RecID FROM TempDetails WHERE DocNo = ? ORDER BY LineNo"), {f.TempDocNo});
    ASSERT_EQ(ids.size(), 2);
    EXPECT_TRUE(f.Delete_TempLine(ids[0].toLongLong()));
    EXPECT_EQ(column(QStringLiteral("SELECT RecID FROM TempDetails WHERE DocNo = ?"), {f.TempDocNo}),
              QStringList{ids[1]});
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.TotalIncl, 20.0);
    // The query returns the value of DetailLines and not a number of rows, so this checks that the
    // stored header was also totalled again and went from 2 lines to 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT DetailLines FROM TempHeader WHERE DocNo = ?"), {f.TempDocNo}), 1);

    // From here on deletes are refused, so the second call has to return false. The log is
    // switched on in the policy first, because the failure is checked by its log line, which names
    // the line's RecID.
    RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Delete);
    f.policy().Logs = true;
    EXPECT_FALSE(f.Delete_TempLine(ids[1].toLongLong()));
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(
        logLines.last().startsWith(QStringLiteral("Failed to delete temporary details line \"%1\": ").arg(ids[1])))
        << logLines.last();
}

// ---- settlement ----

TEST_F(VasSaleTest, SettlementNeedsASupervisorAndLeavesAnAuditRow)
{
    amounts = {10, 20};
    answerSold(TVasVersion::A);
    answerRefused(TVasVersion::A);
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    EXPECT_FALSE(f.RunSale());
    QList<TVasLedgerRow> kept = ledger();
    // The sold line and the refused one each leave a row, and both have to be settled by hand
    // since the sale was not stored.
    ASSERT_EQ(kept.size(), 2);
    const int auditsBefore = count(QStringLiteral("SysAudit"));

    // A supervisor who cancels changes nothing: the row stays, no audit row is written, and the
    // reason is left in LastErrorText.
    supervisorAnswer = QStringLiteral("CANCEL");
    EXPECT_FALSE(svl_SettleAuthorised(kept[0], TVasSettlement::Refunded));
    EXPECT_EQ(Glob().LastErrorText, kVasSettleRefused);
    EXPECT_EQ(ledger().size(), 2);
    EXPECT_EQ(count(QStringLiteral("SysAudit")), auditsBefore);

    supervisorAnswer = QStringLiteral("OK");
    for (const TVasLedgerRow& r : kept)
        EXPECT_TRUE(svl_SettleAuthorised(r, TVasSettlement::Refunded)) << Glob().LastErrorText;
    // One question that was cancelled and one for each of the two rows: the approval is asked for
    // again with each settlement and is not remembered.
    EXPECT_EQ(supervisorAsks, 3);
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SysAudit")), auditsBefore + 2);
    EXPECT_EQ(column(QStringLiteral("SELECT Account FROM SysAudit WHERE FieldName = ?"),
                     {QStringLiteral("SysInFlightRequests")}),
              (QStringList{QStringLiteral("SUPER1"), QStringLiteral("SUPER1")}));
    EXPECT_EQ(column(QStringLiteral("SELECT NewText FROM SysAudit WHERE FieldName = ?"),
                     {QStringLiteral("SysInFlightRequests")}),
              (QStringList{QStringLiteral("REFUNDED"), QStringLiteral("REFUNDED")}));
    // A row settled elsewhere in the meantime is not settled twice.
    EXPECT_FALSE(svl_Settle(kept[0], TVasSettlement::Refunded, QStringLiteral("SUPER1")));
    EXPECT_EQ(count(QStringLiteral("SysAudit")), auditsBefore + 2);
}

TEST_F(VasSaleTest, TheUnsettledListShowsTheRowsAndASupervisorSettlesThem)
{
    answerRefused(TVasVersion::B);
    TVasSaleFlow& f = makeFlow(TVasVersion::B);
    EXPECT_FALSE(f.RunSale());
    ASSERT_EQ(ledger().size(), 1);

    int shown = 0;
    QStringList cells;
    // The handler works the list while svas_ShowUnsettledSales is still running, so the call
    // returns once the close button has been clicked.
    screens.on<TfrmVASUnsettled>([&](TfrmVASUnsettled& list) {
        ++shown;
        EXPECT_EQ(list.windowTitle(), kVasUnsettledCaption);
        ASSERT_EQ(list.grdRequests->rowCount(), 1);
        for (int c = 0; c < list.grdRequests->columnCount(); ++c)
            cells << list.grdRequests->item(0, c)->text();
        // Tries the button with a cancelled approval first, and the row has to stay in the grid.
        // The same button with an approval then removes it at once, without the list being opened
        // again.
        supervisorAnswer = QStringLiteral("CANCEL");
        list.btnRefunded->click();
        EXPECT_EQ(list.grdRequests->rowCount(), 1);
        supervisorAnswer = QStringLiteral("OK");
        list.btnRefunded->click();
        EXPECT_EQ(list.grdRequests->rowCount(), 0);
        list.btnClose->click();
    });
    svas_ShowUnsettledSales();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(cells.contains(QStringLiteral("savc SyntellConfirm"))) << cells.join('|');
    EXPECT_TRUE(cells.contains(QStringLiteral("Refused by the switch"))) << cells.join('|');
    EXPECT_TRUE(cells.contains(QStringLiteral("Cash 10.00"))) << cells.join('|');
    EXPECT_TRUE(ledger().isEmpty());
    // With nothing left the list does not open.
    svas_ShowUnsettledSales();
    // Still 1: the second call found no rows and returned without opening the screen.
    EXPECT_EQ(shown, 1);
}

// The list says what was sold to whom and with what tender; each settlement names its outcome
// in the audit, and only a request the switch may have sold can be handed over.
TEST_F(VasSaleTest, TheListNamesWhatWasSoldAndEachSettlementRecordsItsOutcome)
{
    // A voucher the switch did not answer, one it refused, and a request left unmarked by a till
    // that ended while it was out.
    amounts = {20};
    cash = 50;
    fake.byEvent["GetVoucher"] << FakeVasAnswer::hangUp();
    // Each sale gets a flow of its own. On the first one the unanswered request would block a
    // further sale.
    EXPECT_FALSE(makeFlow(TVasVersion::A).RunSale());
    answerRefused(TVasVersion::A);
    EXPECT_FALSE(makeFlow(TVasVersion::A).RunSale());
    // Recorded but given no outcome, which is the state of a request whose till ended while it was
    // out.
    TVasLedgerEntry left;
    left.Client = QStringLiteral("sadt");
    left.Event = QStringLiteral("DoBundleTopup");
    left.Sold = QStringLiteral("Vodacom Bundles 1GB, to 0821234567");
    left.TempDocNo = QStringLiteral("99");
    left.Amount = 99;
    ASSERT_TRUE(svl_Record(left)) << Glob().LastErrorText;
    ASSERT_EQ(ledger().size(), 3);

    QList<QStringList> cells;
    QList<bool> handOver;
    screens.on<TfrmVASUnsettled>([&](TfrmVASUnsettled& list) {
        ASSERT_EQ(list.grdRequests->rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            QStringList row;
            for (int c = 0; c < list.grdRequests->columnCount(); ++c)
                row << list.grdRequests->item(r, c)->text();
            cells << row;
            // The buttons follow the selected row, so each row is selected before the state of the
            // button is read.
            list.grdRequests->setCurrentCell(r, 0);
            handOver << list.btnHandedOver->isEnabled();
        }
        supervisorAnswer = QStringLiteral("OK");
        // A settled row leaves the grid and the next one moves up, so row 0 is picked each time.
        // The count goes 3, then 2 after the handover, stays 2 after the click that does nothing,
        // then 1 after the refund and 0 at the end.
        list.grdRequests->setCurrentCell(0, 0);
        list.btnHandedOver->click();
        list.grdRequests->setCurrentCell(0, 0); // the refused voucher
        list.btnSoldAfter->click(); // refused: never sold, nothing happens
        EXPECT_EQ(list.grdRequests->rowCount(), 2);
        list.btnRefunded->click();
        list.grdRequests->setCurrentCell(0, 0);
        list.btnSoldAfter->click();
        EXPECT_EQ(list.grdRequests->rowCount(), 0);
        list.btnClose->click();
    });
    svas_ShowUnsettledSales();
    ASSERT_EQ(cells.size(), 3);
    const QString all =
        cells[0].join('|') + QLatin1Char('\n') + cells[1].join('|') + QLatin1Char('\n') + cells[2].join('|');
    // Columns 3, 6 and 7 hold what was sold, the state and the tender. value() returns an empty
    // string if a column is missing, so the check fails with the whole grid printed.
    EXPECT_EQ(cells[0].value(3), QStringLiteral("Vodacom R20")) << all;
    EXPECT_EQ(cells[0].value(6), QStringLiteral("No answer: ask the provider")) << all;
    EXPECT_EQ(cells[0].value(7), QStringLiteral("Cash 50.00")) << all;
    EXPECT_EQ(cells[1].value(3), QStringLiteral("Vodacom R20")) << all;
    EXPECT_EQ(cells[1].value(6), QStringLiteral("Refused by the switch")) << all;
    EXPECT_EQ(cells[2].value(3), QStringLiteral("Vodacom Bundles 1GB, to 0821234567")) << all;
    EXPECT_EQ(cells[2].value(6), QStringLiteral("May not have been sent: ask the provider")) << all;
    // Handing over is possible for the unanswered and the unmarked request, since the switch may
    // have sold them; the refused one in the middle was not sold.
    EXPECT_EQ(handOver, (QList<bool>{true, false, true}));
    EXPECT_TRUE(ledger().isEmpty());

    // Sorted by RecID, so the audit rows come in the order in which the settlements were made, and
    // the lists below can be compared as a whole.
    TillQuery audit(QStringLiteral("SELECT NewText, Account, Description1, OldValue, NewValue FROM SysAudit WHERE "
                                   "FieldName = ? ORDER BY RecID"),
                    {QStringLiteral("SysInFlightRequests")});
    ASSERT_TRUE(audit.open()) << audit.error();
    QStringList outcomes;
    QStringList described;
    QList<double> returned;
    while (audit.next()) {
        outcomes << audit.value(0).toString();
        EXPECT_EQ(audit.value(1).toString(), QStringLiteral("SUPER1"));
        described << audit.value(2).toString();
        returned << audit.value(4).toDouble();
    }
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("HANDED OVER"), QStringLiteral("REFUNDED"),
                                     QStringLiteral("SOLD AFTER ALL")}));
    ASSERT_EQ(described.size(), 3);
    EXPECT_TRUE(described[0].startsWith(QStringLiteral("Vodacom R20; tendered Cash 50.00"))) << described[0];
    EXPECT_TRUE(described[2].startsWith(QStringLiteral("Vodacom Bundles 1GB, to 0821234567"))) << described[2];
    // Just the refund gives money back, and it records the 20.00 of the request, not the 50.00
    // handed over for it. The other two outcomes return 0.
    EXPECT_EQ(returned, (QList<double>{0.0, 20.0, 0.0}));
}

TEST_F(VasSaleTest, ClosingTheListLeavesTheRows)
{
    answerRefused(TVasVersion::A);
    TVasSaleFlow& f = makeFlow(TVasVersion::A);
    EXPECT_FALSE(f.RunSale());
    // Closes the list without settling anything: looking at the rows must not count as dealing
    // with them.
    screens.on<TfrmVASUnsettled>([](TfrmVASUnsettled& list) { list.btnClose->click(); });
    svas_ShowUnsettledSales();
    EXPECT_EQ(ledger().size(), 1);
}

} // namespace
