/*
 * Exercises the sale of prepaid vouchers against a fake switch and a test database, from the
 * opening of the screen to the stored document. open() authenticates and loads the voucher list,
 * AddProduct prices a row with its commission, and Confirm takes the tender, requests the vouchers
 * row by row and then stores and prints the sale. Tests queue the answers of the switch and the
 * dialogs in advance, in the order the flow will use them. Where a request fails, they compare the
 * ledger, the temporary tables and the slips to show what was kept. The last test drives the form.
 */
#include "support/RefusedWrites.h"
#include "vas/prepaid/VoucherTestEnv.h"
#include "vas/prepaid/flow/VoucherReprints.h"
#include "vas/prepaid/flow/VoucherSale.h"
#include "vas/prepaid/screens/WQM071T.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Vodacom and Cell C sell airtime and data, MTN airtime only; a product without a provider,
// categories written in mixed case.
const QByteArray kListReply = "<response><SessionId>S-1001</SessionId><EventType>VoucherList</"
                              "EventType><event><EventCode>0</EventCode></event><data>"
                              "<Manufacturer name=\"Vodacom\"><Product name=\"Vodacom R30\" value=\"30.00\" "
                              "categoryId=\"1\" categoryDesc=\"Airtime\">VOD30</Product>"
                              "<Product name=\"Vodacom 1GB\" value=\"99.00\" categoryId=\"2\" "
                              "categoryDesc=\"data\">VODD1</Product></Manufacturer>"
                              "<Manufacturer name=\"MTN\"><Product name=\"MTN R10\" value=\"10\" categoryId=\"1\" "
                              "categoryDesc=\"Airtime\">MTN10</Product></Manufacturer>"
                              "<Manufacturer name=\"Cell C\"><Product name=\"Cell C R20\" value=\"20.00\" "
                              "categoryId=\"1\" categoryDesc=\"Airtime\">CELL20</Product>"
                              "<Product name=\"Cell C 500MB\" value=\"49.50\" categoryId=\"2\" "
                              "categoryDesc=\"data\">CELLD5</Product></Manufacturer>"
                              "<Manufacturer name=\"\"><Product name=\"Mystery\" value=\"5\" categoryId=\"3\" "
                              "categoryDesc=\"Bundles\">MYS</Product></Manufacturer>"
                              "</data></response>";

class VoucherSales : public VoucherTest {
protected:
    void SetUp() override
    {
        VoucherTest::SetUp();
        if (HasFatalFailure())
            return;
        // The flow asks for payment through this callback; the fixture's tender() answers it, and
        // tenders counts the calls.
        sales = std::make_unique<TVoucherSales>(client, [this] { return tender(); });
        // The tests set the commissions they need.
        SqlBatch clear;
        // With the table empty a product sells without commission, as the NoRow case shows, so
        // expected totals do not depend on rows from the base.
        clear.add(SqlStatement(QStringLiteral("DELETE FROM POSAirTimeMaster")));
        ASSERT_TRUE(tData().til_ExecSQL(clear, false));
    }
    void TearDown() override
    {
        sales.reset();
        VoucherTest::TearDown();
    }
    // Queues one authentication and one list reply, the two requests of the opening, and shows the
    // screen. Tests that look at fake.requests by index have to count these two first.
    bool open()
    {
        answerAuthentication();
        fake.byEvent["VoucherList"] << FakeVasAnswer::line(kListReply);
        return sales->FormShow();
    }
    // One commission row for a provider and a category; type P makes value a percentage of the
    // price and V an amount.
    void commission(const char* provider, const char* category, const char* type, double value)
    {
        insert("POSAirTimeMaster", {{"CO", "01"},
                                    {"Branch", Glob().SessionBranch},
                                    {"Manufacturer", provider},
                                    {"CatCode", category},
                                    {"DiscType", type},
                                    {"DiscValue", value}});
    }
    // Looks in Products, the list as currently filtered, so the index is good only until the next
    // choice of category or provider. A name that is not listed gives -1.
    int productRow(const QString& name) const
    {
        for (int i = 0; i < sales->Products.size(); ++i)
            if (sales->Products.at(i).Name == name)
                return i;
        return -1;
    }
    QStringList productNames() const
    {
        QStringList n;
        for (const TVoucherProduct& p : sales->Products)
            n << p.Name;
        return n;
    }
    std::unique_ptr<TVoucherSales> sales;
};

// ---- the commission ----

struct CommissionCase {
    const char* name;
    const char* type; // "" no row
    // Percent for type P, an amount of money for type V.
    double value;
    double amount;
    // Rounded to cents; cost without VAT, VAT and commission add up to amount.
    double costIncl, costExcl, vat, commission;
};
std::ostream& operator<<(std::ostream& os, const CommissionCase& c) { return os << c.name; }

class Commission : public VoucherSales, public ::testing::WithParamInterface<CommissionCase> {};

TEST_P(Commission, CostsVatAndCommissionOfTheRow)
{
    const CommissionCase& c = GetParam();
    const TVoucherCommission r = svs_Commission(c.amount, 15, 2, QString::fromLatin1(c.type), c.value);
    EXPECT_DOUBLE_EQ(r.CostIncl, c.costIncl);
    EXPECT_DOUBLE_EQ(r.CostExcl, c.costExcl);
    EXPECT_DOUBLE_EQ(r.VAT, c.vat);
    EXPECT_DOUBLE_EQ(r.Commission, c.commission);

    // The same through the screen, from the commission table.
    if (*c.type)
        commission("Vodacom", "Airtime", c.type, c.value);
    ASSERT_TRUE(open()) << dialogText();
    // The list's first product is Vodacom R30 at 30.00; its price is overwritten so that the Value
    // case can sell it at 10.00.
    sales->Products[0].Amount = c.amount;
    ASSERT_TRUE(sales->AddProduct(productRow(QStringLiteral("Vodacom R30")))) << dialogText();
    const TVoucherSaleRow& row = sales->SaleRows.last();
    EXPECT_DOUBLE_EQ(row.CostIncl, c.costIncl);
    EXPECT_DOUBLE_EQ(row.CostExcl, c.costExcl);
    EXPECT_DOUBLE_EQ(row.VAT, c.vat);
    EXPECT_DOUBLE_EQ(row.Commission, c.commission);
    EXPECT_EQ(row.DiscType, QString::fromLatin1(c.type));
    EXPECT_EQ(row.StockCode, QStringLiteral("AIRTIME"));
    EXPECT_EQ(row.VATCode, QStringLiteral("S"));
    EXPECT_EQ(row.ProductCode, QStringLiteral("VOD30"));
    EXPECT_EQ(row.cells().size(), 16);
}

// Percentage: 30.00 less 5% is 28.50, and without 15% VAT that is 28.50 / 1.15 = 24.78. The VAT is
// taken from the selling price, 30.00 x 15 / 115 = 3.91, and the commission is the rest, 30.00 -
// 24.78 - 3.91 = 1.31. Value: 10.00 - 2.50 = 7.50, then 7.50 / 1.15 = 6.52, VAT 1.30 and a rest of
// 2.18.
INSTANTIATE_TEST_SUITE_P(Cases, Commission,
                         ::testing::Values(CommissionCase{"Percentage", "P", 5, 30.00, 28.50, 24.78, 3.91, 1.31},
                                           CommissionCase{"Value", "V", 2.50, 10.00, 7.50, 6.52, 1.30, 2.18},
                                           CommissionCase{"NoRow", "", 0, 30.00, 30.00, 26.09, 3.91, 0.00},
                                           CommissionCase{"ZeroValue", "P", 0, 30.00, 30.00, 26.09, 3.91, 0.00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoucherSales, ACommissionReadErrorShows071025AndAddsNothing)
{
    ASSERT_TRUE(open());
    SqlBatch drop;
    drop.add(SqlStatement(QStringLiteral("DROP TABLE POSAirTimeMaster")));
    ASSERT_TRUE(tData().til_ExecSQL(drop, false));
    EXPECT_FALSE(sales->AddProduct(0));
    EXPECT_TRUE(sales->SaleRows.isEmpty());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("071-025"));
    EXPECT_TRUE(
        sfg_DialogLog().last().message.startsWith(QStringLiteral("\nSQL Error on Table: POSAirTimeMaster :-\r")));
}

// ---- the totals ----

TEST_F(VoucherSales, TotalsSplitTheVatOfStandardRatedRowsOnly)
{
    TVoucherSaleRow a;
    a.Description = QStringLiteral("A");
    a.Amount = 30;
    a.VATCode = QStringLiteral("S");
    a.VATRate = 15;
    TVoucherSaleRow b = a;
    b.Amount = 10;
    b.VATCode = QStringLiteral("E");
    // The row keeps a rate of 15, so its code E is what must exclude it from the VAT.
    b.VATRate = 15;
    sales->SaleRows = {a, b};
    // The label shows the total divided by this rate, 40.00 / 2 = 20.00, while the three totals
    // stay undivided.
    sales->sCCYRate = 2;
    sales->SumLineTotals();
    EXPECT_DOUBLE_EQ(sales->sHTotal, 40.00);
    // The first row alone carries VAT: 30 x 15 / 115 = 3.91, and the subtotal is 40.00 - 3.91 =
    // 36.09.
    EXPECT_DOUBLE_EQ(sales->sHTotalVAT, 3.91);
    EXPECT_DOUBLE_EQ(sales->sHSubTotal, 36.09);
    EXPECT_EQ(sales->TotalLabel, QStringLiteral("20.00"));
}

TEST_F(VoucherSales, RemovingARowLeavesTheTotalUntilTheNextAddition)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(sales->AddProduct(productRow(QStringLiteral("Vodacom R30"))));
    ASSERT_TRUE(sales->AddProduct(productRow(QStringLiteral("MTN R10"))));
    EXPECT_EQ(sales->TotalLabel, QStringLiteral("40.00"));
    EXPECT_TRUE(sales->RemoveSaleRow(1));
    EXPECT_EQ(sales->SaleRows.size(), 1);
    // Removing does not sum again, so the label still counts the row that went: 30 + 10. The
    // addition below sums what remains, 30 + 20.
    EXPECT_EQ(sales->TotalLabel, QStringLiteral("40.00"));
    EXPECT_FALSE(sales->RemoveSaleRow(5));
    ASSERT_TRUE(sales->AddProduct(productRow(QStringLiteral("Cell C R20"))));
    EXPECT_EQ(sales->TotalLabel, QStringLiteral("50.00"));
}

// ---- the grids ----

TEST_F(VoucherSales, TheListFillsTheThreeGridsInOrderWithoutDuplicates)
{
    ASSERT_TRUE(open()) << dialogText();
    // Sorted by name, each with its id. Tests refer to these positions: 0 is Airtime, 1 Bundles
    // and 2 data.
    EXPECT_EQ(sales->Categories, (QList<QStringList>{{QStringLiteral("Airtime"), QStringLiteral("1")},
                                                     {QStringLiteral("Bundles"), QStringLiteral("3")},
                                                     {QStringLiteral("data"), QStringLiteral("2")}}));
    // The manufacturer without a name is left out here, while its product Mystery is counted among
    // the six below.
    EXPECT_EQ(sales->Providers,
              (QStringList{QStringLiteral("Cell C"), QStringLiteral("MTN"), QStringLiteral("Vodacom")}));
    EXPECT_EQ(sales->Products.size(), 6);
    EXPECT_EQ(sales->FocusOn, TVoucherSales::Focus::Products);
    EXPECT_EQ(sales->CurrencyLabel.front(), QLatin1Char(' '));
    EXPECT_EQ(sales->sSessionID, QStringLiteral("S-1001"));
    // The authentication and the list; the link is then released, and a later sale authenticates
    // anew.
    EXPECT_EQ(fake.requests.size(), 2);
    EXPECT_FALSE(client.HoldsLink());
    // The screen's own log, beside the client's.
    EXPECT_TRUE(QFileInfo(sales->LogFile)
                    .fileName()
                    .startsWith(QStringLiteral("VoucherTopup-") + Clock::today().toString(QStringLiteral("yyyyMMdd")) +
                                QStringLiteral("36900")));
    QFile log(sales->LogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("[VoucherTopup] : BEGIN LOG"));
}

TEST_F(VoucherSales, ACategoryRefillsProvidersAndProductsAndAProviderNarrowsThem)
{
    ASSERT_TRUE(open());
    sales->ChooseCategory(2); // data
    // MTN has no data product and drops out, so the positions shift: 1 is now Vodacom and no
    // longer MTN.
    EXPECT_EQ(sales->Providers, (QStringList{QStringLiteral("Cell C"), QStringLiteral("Vodacom")}));
    // Products keep the order of the reply, Vodacom before Cell C, whereas the providers are
    // sorted.
    EXPECT_EQ(productNames(), (QStringList{QStringLiteral("Vodacom 1GB"), QStringLiteral("Cell C 500MB")}));
    sales->ChooseProvider(1); // Vodacom
    EXPECT_EQ(productNames(), QStringList{QStringLiteral("Vodacom 1GB")});
    // Another category forgets the provider: every provider's products of that category.
    sales->ChooseCategory(0);
    // -1 stands for no provider chosen; had a choice stayed, the products would be narrowed to one
    // provider's.
    EXPECT_EQ(sales->SelectedProvider, -1);
    EXPECT_EQ(productNames(),
              (QStringList{QStringLiteral("Vodacom R30"), QStringLiteral("MTN R10"), QStringLiteral("Cell C R20")}));
}

TEST_F(VoucherSales, AProductWithoutProviderOrReadablePriceIsNotAdded)
{
    ASSERT_TRUE(open());
    EXPECT_FALSE(sales->AddProduct(productRow(QStringLiteral("Mystery"))));
    // LoadList replaces what the opening loaded, so the odd product is the sole one and has index
    // 0.
    sales->LoadList(
        QStringLiteral("<response><data><Manufacturer name=\"MTN\"><Product name=\"Odd\" value=\"abc\" "
                       "categoryId=\"1\" categoryDesc=\"Airtime\">X</Product></Manufacturer></data></response>"));
    ASSERT_EQ(sales->Products.size(), 1);
    EXPECT_DOUBLE_EQ(sales->Products.at(0).Amount, 0.0);
    EXPECT_FALSE(sales->AddProduct(0));
    EXPECT_TRUE(sales->SaleRows.isEmpty());
}

struct BadListCase {
    const char* name;
    const char* reply;
    int categories, providers, products;
};
std::ostream& operator<<(std::ostream& os, const BadListCase& c) { return os << c.name; }

class BadLists : public VoucherSales, public ::testing::WithParamInterface<BadListCase> {};

TEST_P(BadLists, TheGridsShowWhatCanBeRead)
{
    sales->LoadList(QString::fromLatin1(GetParam().reply));
    EXPECT_EQ(sales->Categories.size(), GetParam().categories);
    EXPECT_EQ(sales->Providers.size(), GetParam().providers);
    EXPECT_EQ(sales->Products.size(), GetParam().products);
}

// A provider without products is still shown. One that appears twice becomes a single entry but
// keeps both products. A product with no attributes counts as a product and adds a category as
// well. The text that breaks off leaves the three lists empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLists,
    ::testing::Values(
        BadListCase{"NoManufacturers", "<response><data/></response>", 0, 0, 0},
        BadListCase{"NoProducts", "<response><data><Manufacturer name=\"MTN\"/></data></response>", 0, 1, 0},
        BadListCase{"NotXml", "<response><data>", 0, 0, 0},
        BadListCase{"AProviderListedTwice",
                    "<response><data><Manufacturer name=\"MTN\"><Product name=\"A\" value=\"5\" categoryId=\"1\" "
                    "categoryDesc=\"Airtime\">A</Product></Manufacturer><Manufacturer name=\"MTN\"><Product "
                    "name=\"B\" value=\"6\" categoryId=\"1\" categoryDesc=\"Airtime\">B</Product>"
                    "</Manufacturer></data></response>",
                    1, 1, 2},
        BadListCase{"ProductWithoutAttributes",
                    "<response><data><Manufacturer name=\"MTN\"><Product/></Manufacturer></data></response>", 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the opening ----

struct OpeningCase {
    const char* name;
    // Runs before FormShow and changes either the till's settings or the answers queued on the
    // fake switch.
    std::function<void(FakeVasSwitch&)> arrange;
    const char* code;
};
std::ostream& operator<<(std::ostream& os, const OpeningCase& c) { return os << c.name; }

class Opening : public VoucherSales, public ::testing::WithParamInterface<OpeningCase> {};

// Changes a loaded BRANCH parameter in memory. It is a free function because the lambdas in the
// case table have no fixture to call on. A number that is not in the list changes nothing.
void branchParam(int no, const QString& value)
{
    for (TParameter& p : Glob().TillParamList)
        if (p.ParamCode == QLatin1String("BRANCH") && p.ParamNo == no)
            p.ParamValue = value;
}

TEST_P(Opening, AFailureShowsItsCodeAndClosesTheScreen)
{
    GetParam().arrange(fake);
    EXPECT_FALSE(sales->FormShow());
    EXPECT_TRUE(sales->Closing);
    ASSERT_FALSE(sfg_DialogLog().isEmpty()) << GetParam().name;
    EXPECT_EQ(sfg_DialogLog().last().code, QString::fromLatin1(GetParam().code));
    EXPECT_FALSE(client.HoldsLink());
}

// The codes follow the steps of the opening: cash account, stock code, connection, authentication,
// list. A blank stock code counts as a missing one. To reach a later step, a case must leave the
// earlier ones working.
INSTANTIATE_TEST_SUITE_P(
    Cases, Opening,
    ::testing::Values(
        OpeningCase{"NoCashAccount", [](FakeVasSwitch&) { Glob().DefaultCashAccount.clear(); }, "071-001"},
        OpeningCase{"NoStockCode", [](FakeVasSwitch&) { branchParam(107, QStringLiteral(" ")); }, "071-002"},
        OpeningCase{"NoConnection", [](FakeVasSwitch&) { branchParam(103, QStringLiteral("1")); }, "071-003"},
        OpeningCase{"AuthenticationRefused",
                    [](FakeVasSwitch& f) {
                        f.byEvent["Authentication"]
                            << FakeVasAnswer::line(FakeVasReply::error("Authentication", "5", "Bad pin", "5"));
                    },
                    "071-004"},
        OpeningCase{"ListRefused",
                    [](FakeVasSwitch& f) {
                        // The authentication has to succeed, or the run would stop with 071-004
                        // before it asks for the list.
                        f.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication"));
                        f.byEvent["VoucherList"]
                            << FakeVasAnswer::line(FakeVasReply::error("VoucherList", "3", "No list", "3"));
                    },
                    "071-005"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a sale ----

TEST_F(VoucherSales, ThreeVouchersFromConfirmToOneStoredDocumentTheirSlipsAndTheInvoice)
{
    ASSERT_TRUE(open()) << dialogText();
    for (const char* name : {"Vodacom R30", "MTN R10", "Cell C R20"})
        ASSERT_TRUE(sales->AddProduct(productRow(QString::fromLatin1(name))));
    // One authentication per voucher, on top of the one used by the opening.
    answerAuthentication(3);
    const QByteArray charged[] = {"30", "10", "20"};
    // Values are built from the row's number, so a stored column shows which answer it came from:
    // the second has PIN2000011112222, 7002, 502 and SER-2.
    for (int i = 1; i <= 3; ++i) {
        VoucherReplyText r;
        r.amount = r.reconAmount = charged[i - 1];
        r.pin = "PIN" + QByteArray::number(i) + "000011112222";
        r.transRef = QByteArray::number(7000 + i);
        r.ref = QByteArray::number(500 + i);
        r.serial = "SER-" + QByteArray::number(i);
        answerVoucher(r);
    }
    dialogs.answerNext(true);
    ASSERT_TRUE(sales->Confirm()) << dialogText();
    EXPECT_TRUE(sales->Closing);
    // Both numbers are needed below: the requests carry the temporary one, the stored document the
    // final one.
    const QString docNo = sales->Flow().FinalDocNo;
    const QString temp = sales->Flow().TempDocNo;

    // The requests: the opening's two, then per line an authentication and a GetVoucher.
    ASSERT_EQ(fake.requests.size(), 8);
    // Index 3 is the first GetVoucher: 0 and 1 belong to the opening and 2 is the row's
    // authentication.
    const QByteArray first = fake.requests.at(3);
    // Compared as literal text, so the blanks between tags and the mix of single and double quotes
    // count.
    EXPECT_TRUE(first.startsWith(
        "<request> <SessionId>S-1001</SessionId> <EventType>GetVoucher</EventType> <event> <Reference>-" +
        temp.toLatin1() + "</Reference> <StockId>VOD30</StockId> <Recon batchNumber=\"\" terminalId='" +
        Glob().SessionTillNo.toLatin1() + "' "))
        << first.toStdString();
    const QString businessDate = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(first.contains("transDateTime='" + businessDate.toLatin1() + " 10:15:00' businessDate='" +
                               businessDate.toLatin1() + "' transType=\"01\" accountNumber='" +
                               Glob().DefaultCashAccount.toLatin1() + "' productId='' amount='30' authoriser='" +
                               Glob().SessionUserCode.toLatin1() + "' productName='Vodacom R30'/> </event> </request>"))
        << first.toStdString();

    // One stored document with the three answered lines.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE TxTp = ?"), {QStringLiteral("POSCSH")}),
              QStringList{docNo});
    EXPECT_EQ(column(QStringLiteral("SELECT UField1 FROM DOCHeader")).value(0), QStringLiteral("BluLabel Vouchers"));
    // Read by LineNo, the order in which the rows were added, so each PIN must sit on its own row.
    EXPECT_EQ(column(QStringLiteral("SELECT Text2 FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo}),
              (QStringList{QStringLiteral("PIN1000011112222"), QStringLiteral("PIN2000011112222"),
                           QStringLiteral("PIN3000011112222")}));
    EXPECT_EQ(column(QStringLiteral("SELECT Text4 FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo}),
              (QStringList{QStringLiteral("7001"), QStringLiteral("7002"), QStringLiteral("7003")}));
    EXPECT_EQ(column(QStringLiteral("SELECT AuthoriseCode FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo}),
              (QStringList{QStringLiteral("501"), QStringLiteral("502"), QStringLiteral("503")}));
    // The till's serial is the reference of the request, a minus sign and the temporary number,
    // and it outlives the temporary document.
    EXPECT_EQ(column(QStringLiteral("SELECT Text3 FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo}).value(0),
              QStringLiteral("-") + temp);
    // The switch's serial and reference, for the re-print; the session is never kept.
    EXPECT_EQ(column(QStringLiteral("SELECT Text1 FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo}),
              (QStringList{QStringLiteral("SER-1"), QStringLiteral("SER-2"), QStringLiteral("SER-3")}));
    // The replies left their reference at its default, hence the same value on the three lines.
    EXPECT_EQ(column(QStringLiteral("SELECT BaseRef FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo}),
              (QStringList{QStringLiteral("SW-REF-1"), QStringLiteral("SW-REF-1"), QStringLiteral("SW-REF-1")}));
    EXPECT_EQ(column(QStringLiteral("SELECT TileGrade FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo}),
              (QStringList{QStringLiteral("Vodacom"), QStringLiteral("MTN"), QStringLiteral("Cell C")}));
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT TotalIncl FROM DOCHeader")).value(0).toDouble(), 60.0);
    // Once the document is stored nothing is left to settle, so the ledger and the temporary
    // tables are empty.
    EXPECT_TRUE(ledger().isEmpty());
    for (const char* table : {"TempHeader", "TempDetails", "TempPayments"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;

    // Three slips, then the tax invoice; the message only after the commit.
    const QList<QStringList> jobs = printedJobs();
    // Jobs come in printing order, so the index of a slip is that of its row and the invoice is
    // last.
    ASSERT_EQ(jobs.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(jobs.at(i).contains(sfg_CentreText(QStringLiteral("PIN%1 0000 1111 2222").arg(i + 1), 26)))
            << jobs.at(i).join(QLatin1Char('\n'));
    EXPECT_TRUE(jobs.at(3).join(QLatin1Char('\n')).contains(QLatin1String("TAX INVOICE")));
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(kVasVoucherSuccess));
}

// A voucher's re-print carries the lines of its original slip that name it: the switch's
// serial and reference, never the till's own request reference.
TEST_F(VoucherSales, TheReprintOfASoldVoucherPrintsTheOriginalsSerialAndReference)
{
    ASSERT_TRUE(open()) << dialogText();
    ASSERT_TRUE(sales->AddProduct(productRow(QStringLiteral("Vodacom R30"))));
    answerAuthentication(1);
    VoucherReplyText r;
    r.amount = r.reconAmount = "30";
    // Serial, reference and transRef differ from one another, so a slip that mixes them up cannot
    // pass.
    r.serial = "SER-77001";
    r.reference = "SWREF-5501";
    r.transRef = "7002";
    answerVoucher(r);
    dialogs.answerNext(true);
    ASSERT_TRUE(sales->Confirm()) << dialogText();
    // Taken before the re-print, so that sold.first() is the original slip and the later count can
    // be compared with it.
    const QList<QStringList> sold = printedJobs();
    ASSERT_GE(sold.size(), 1);
    // Picks the lines that identify the voucher and leaves out the rest, since the re-print has a
    // heading of its own and could not match as a whole.
    const auto naming = [](const QStringList& slip) {
        QStringList lines;
        for (const QString& l : slip)
            if (l.startsWith(QLatin1String("Serial No.")) || l.startsWith(QLatin1String("Reference   :")) ||
                l.startsWith(QLatin1String("Amount      :")))
                lines << l;
        return lines;
    };
    const QStringList original = naming(sold.first());
    EXPECT_EQ(original, (QStringList{QStringLiteral("Amount      : 30.00"), QStringLiteral("Serial No.  : SER-77001"),
                                     QStringLiteral("Reference   : SWREF-5501")}));

    TVoucherReprints reprints(client);
    reprints.Report = [](const QString& code, const QString& message, const QString&) {
        ADD_FAILURE() << code.toStdString() << " " << message.toStdString();
    };
    ASSERT_TRUE(reprints.FormShow());
    ASSERT_EQ(reprints.Rows.size(), 1);
    answerAuthentication(1);
    dialogs.answerNext(true);
    dialogs.answerNext(true);
    reprints.PrintSlipClick();
    const QList<QStringList> all = printedJobs();
    // The job list goes on growing over both flows, so a single new job is expected.
    ASSERT_EQ(all.size(), sold.size() + 1) << reprints.StatusText.toStdString();
    EXPECT_TRUE(all.last().contains(sfg_CentreText(QStringLiteral("RE-PRINT"), 27)));
    EXPECT_EQ(naming(all.last()), original) << all.last().join(QLatin1Char('\n')).toStdString();
}

TEST_F(VoucherSales, TheSecondVoucherRefusedKeepsTheFirstOnTheLedgerAndNeverSendsTheThird)
{
    ASSERT_TRUE(open());
    for (const char* name : {"Vodacom R30", "MTN R10", "Cell C R20"})
        ASSERT_TRUE(sales->AddProduct(productRow(QString::fromLatin1(name))));
    // Enough for three rows, though the run must stop at the second.
    answerAuthentication(3);
    VoucherReplyText first;
    first.amount = first.reconAmount = "30.00";
    answerVoucher(first);
    // A refusal: EventCode is not 0 and the data holds an error. The message shown uses ErrorText
    // and ErrorCode, hence [44] and not the event's 4.
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(
        "<response><EventType>GetVoucher</EventType><event><EventCode>4</EventCode></event><data>"
        "<ErrorText>Out of stock</ErrorText><ErrorCode>44</ErrorCode></data></response>");
    dialogs.answerNext(true);
    EXPECT_FALSE(sales->Confirm());
    EXPECT_FALSE(sales->Closing);

    // Authentications are mixed in with the voucher requests, so these are counted by their event
    // type.
    int voucherRequests = 0;
    for (const QByteArray& r : fake.requests)
        voucherRequests += r.contains("<EventType>GetVoucher</EventType>");
    EXPECT_EQ(voucherRequests, 2);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    // The class name is needed: the new variable is already in scope in its own initializer and
    // would hide the method of the same name.
    const QStringList codes = VasSaleTest::codes();
    EXPECT_TRUE(codes.contains(QStringLiteral("071-015"))) << dialogText();
    bool named = false;
    for (const ShownDialog& d : sfg_DialogLog())
        named = named || (d.code == QLatin1String("071-015") &&
                          d.message == QStringLiteral("\nCannot SELL Item.\rMTN R10\rOut of stock [44]"));
    EXPECT_TRUE(named) << dialogText();
    // The refused line went; the first keeps its answer; the third was never sent.
    EXPECT_EQ(column(QStringLiteral("SELECT Description1 FROM TempDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("Vodacom R30"), QStringLiteral("Cell C R20")}));
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT TotalIncl FROM TempHeader")).value(0).toDouble(), 50.0);
    const QList<TVasLedgerRow> rows = ledger();
    QStringList states;
    for (const TVasLedgerRow& r : rows)
        if (r.Event == QLatin1String("GetVoucher"))
            states << r.Status;
    // The confirmed entry stays on the ledger while the sale has no stored document; after a
    // completed sale the ledger is empty. The third row has no entry, as it was not requested.
    EXPECT_EQ(states, (QStringList{kVasLedgerConfirmed, kVasLedgerRefused}));
    for (const TVasLedgerRow& r : rows)
        EXPECT_FALSE(r.References.contains(QLatin1String("1234567890123456789")));
    // One slip: the first voucher's.
    EXPECT_EQ(printedJobs().size(), 1);
}

// A sold voucher whose line or stored document cannot be written: what the failed batch
// writes (its file, the run log, the message) never holds the voucher's PIN.
class VoucherSecrets : public VoucherSales, public ::testing::WithParamInterface<const char*> {};

TEST_P(VoucherSecrets, AFailedBatchHoldsNoPin)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(sales->AddProduct(productRow(QStringLiteral("MTN R10"))));
    answerAuthentication(2);
    VoucherReplyText sold;
    sold.amount = sold.reconAmount = "10";
    sold.pin = "4455667788990011223";
    answerVoucher(sold);
    // Inserts and updates on the table under test fail from here on. This comes after the opening
    // and the new row, so these go through undisturbed.
    RefusedWrites refused(db(), QString::fromLatin1(GetParam()), RefusedWrites::Insert | RefusedWrites::Update);
    // Asserted, since without it the writes would succeed and there would be no failed batch to
    // look at.
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    dialogs.answerNext(true);
    sales->Confirm();
    QFile failed(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
    ASSERT_TRUE(failed.open(QIODevice::ReadOnly));
    QString written = QString::fromUtf8(failed.readAll()) + Glob().AppLogLines.join(QLatin1Char('\n'));
    for (const ShownDialog& d : sfg_DialogLog())
        written += d.message + d.logMessage;
    // The mask must be present: it proves that a statement with a hidden value was really written,
    // and that the PIN is not missing merely because nothing was.
    EXPECT_TRUE(written.contains(QStringLiteral("'****'"))) << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("4455667788990011223"))) << written.toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
}

// TempDetails breaks the writing of the sold line, DOCDetails the storing of the final document.
INSTANTIATE_TEST_SUITE_P(Tables, VoucherSecrets, ::testing::Values("TempDetails", "DOCDetails"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(VoucherSales, AVoucherWithoutAnAnswerIsNeverSentAgainAndHoldsTheScreen)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(sales->AddProduct(productRow(QStringLiteral("MTN R10"))));
    answerAuthentication(2);
    // The switch drops the connection instead of answering, so the till cannot know whether the
    // voucher was issued.
    fake.byEvent["GetVoucher"] << FakeVasAnswer::hangUp();
    dialogs.answerNext(true);
    EXPECT_FALSE(sales->Confirm());
    QStringList states;
    for (const TVasLedgerRow& r : ledger())
        if (r.Event == QLatin1String("GetVoucher"))
            states << r.Status;
    EXPECT_EQ(states, QStringList{kVasLedgerUnknown});
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    // The screen confirms nothing more while it holds the request: no tender, nothing sent.
    dialogs.answerNext(true);
    // A yes is waiting, so it is the held request that stops this second Confirm and not an
    // answer.
    EXPECT_FALSE(sales->Confirm());
    EXPECT_EQ(tenders, 1);
    int voucherRequests = 0;
    for (const QByteArray& r : fake.requests)
        voucherRequests += r.contains("<EventType>GetVoucher</EventType>");
    // Sending it again could buy a second voucher for one sale.
    EXPECT_EQ(voucherRequests, 1);
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(kVasUnknownHeld)) << dialogText();
}

TEST_F(VoucherSales, ConfirmingAnEmptySaleDoesNothing)
{
    ASSERT_TRUE(open());
    // The opening has already sent requests, so the count is taken here and compared afterwards.
    const int before = int(fake.requests.size());
    EXPECT_FALSE(sales->Confirm());
    EXPECT_EQ(tenders, 0);
    EXPECT_EQ(int(fake.requests.size()), before);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
}

// ---- the form ----

TEST_F(VoucherSales, TheFormShowsTheGridsAndAddsAProductWithEnter)
{
    // Queued by hand, as open() shows the fixture's own flow and the form brings another.
    answerAuthentication();
    fake.byEvent["VoucherList"] << FakeVasAnswer::line(kListReply);
    TfrmWQM071T form(client, [this] { return tender(); });
    ASSERT_TRUE(form.FormShow()) << dialogText();
    form.show();
    EXPECT_EQ(form.windowTitle(), kVoucherSalesCaption);
    EXPECT_EQ(form.grdProducts->rowCount(), 6);
    EXPECT_EQ(form.grdSales->horizontalHeaderItem(12)->text(), QStringLiteral("Cost Inclucsive"));
    EXPECT_TRUE(form.grdSales->isColumnHidden(2));
    EXPECT_FALSE(form.grdSales->isColumnHidden(1));
    // The id of the category, kept in the grid but not shown.
    EXPECT_TRUE(form.grdCategories->isColumnHidden(1));
    EXPECT_EQ(form.grdProducts->item(0, 2)->text(), QStringLiteral("30.00"));
    // The category "data" by click, then Enter on its first product.
    form.grdCategories->setCurrentCell(2, 0);
    // Enter acts on the current row, which must be set first; row 2 is data in the sorted list.
    QTest::keyClick(form.grdCategories, Qt::Key_Return);
    EXPECT_EQ(form.grdProducts->rowCount(), 2);
    form.grdProducts->setCurrentCell(0, 0);
    QTest::keyClick(form.grdProducts, Qt::Key_Return);
    ASSERT_EQ(form.grdSales->rowCount(), 1);
    EXPECT_EQ(form.grdSales->item(0, 0)->text(), QStringLiteral("Vodacom 1GB"));
    EXPECT_EQ(form.lblTotal->text(), QStringLiteral("99.00"));
    // "." removes the row.
    form.grdSales->setCurrentCell(0, 0);
    QTest::keyClick(form.grdSales, '.');
    EXPECT_EQ(form.grdSales->rowCount(), 0);
    // The label still shows the removed row's price, as the total is summed again with the next
    // addition.
    EXPECT_EQ(form.lblTotal->text(), QStringLiteral("99.00"));
}

} // namespace
