// Wallet, voucher and park-sale slips from stored rows.
#include "SlipFixture.h"

#include "core/SysFuncGen.h"
#include "print/SysPrtParkSale.h"
#include "print/SysPrtVoucher.h"
#include "print/SysPrtWallet.h"
#include "print/SysSlip.h"

#include <QJsonDocument>

using namespace till;
using namespace till::test;

namespace {

// ---------------------------------------------------------------- wallets

class WalletSlips : public SlipDbTest {
protected:
    // Stores only the payment header S1. Each test adds its own wallet payments, so a test decides
    // how many services are on the slip and in which order they were stored.
    void SetUp() override
    {
        SlipDbTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, TranDate, TranTime, TillNo, Wallets) VALUES "
            "('01', '001', 'DEBPMT', 'S1', 'CASH', '2026/03/09', '14:00:00', '03', 100)"));
    }
    // The service name goes into CardType and the service's JSON reply into Response. The
    // reference values (RRN5, REQ9, M1, MREF) are the same on each row, so a test with two
    // services can't tell its rows apart by them; it has to use the amount, the reply or the
    // service name.
    void walletRow(const QString& payCode, const QString& kind, const QString& response, double amount = 100)
    {
        exec(QStringLiteral(
                 "INSERT INTO DOCPayments (CO, Branch, TxTp, TillNo, DocNo, PayCode, CardType, Response, Amount, "
                 "VoucherNo, CCYCode, CCRRN, CCAuthID, CCMerchantID, CCMerchantRef) VALUES ('01', '001', 'DEBPMT', "
                 "'03', "
                 "'S1', ?, ?, ?, ?, 'V77', 'ZAR', 'RRN5', 'REQ9', 'M1', 'MREF')"),
             {payCode, kind, response, amount});
    }
    // Reads S1 into PrintCtl().Document first, because the wallet print works on that loaded
    // document and not on a document number. The result is the text of all bytes captured so far,
    // so a second call in one test would also return the first call's lines.
    QStringList printed()
    {
        PrintCtl().PrintTxTp = QStringLiteral("DEBPMT");
        PrintCtl().PrintDocNo = QStringLiteral("S1");
        EXPECT_TRUE(sp_Read_Document());
        EXPECT_TRUE(ss_Slip_Wallet_Print(PrintCtl().Document)) << Glob().LastErrorText.toStdString();
        return textLines(allBytes());
    }
};

// The offset in timeStamp and the two different shop codes matter: SC1 belongs to the Org line and
// CS9, inside debitAccount, to the Payment From line. Mixing them up would fail the line checks.
const QString kShop2Shop = QStringLiteral(
    R"({"txnId":991,"reference":"REF1","amount":100,"feeAmount":2.5,"profitAmount":1.25,"timeStamp":"2025-03-07T16:05:00+02:00",)"
    R"("status":"success","createdByUser":"clerk","shopCode":"SC1","debitAccount":{"orgName":"Corner Shop","shopCode":"CS9"}})");

// The copies run merchant, customer for the first service and customer, merchant for the second,
// so the two customer copies are next to each other on the paper.
TEST_F(WalletSlips, TwoServicesPrintFourCopiesInOrder)
{
    walletRow(QStringLiteral("WL"), QStringLiteral("Shop2Shop"), kShop2Shop);
    walletRow(QStringLiteral("WL"), QStringLiteral("EezyPay"), QString(), 45.5);
    const QStringList lines = printed();
    const QString all = joined(lines);
    // Each search starts from the previous hit, so the four positions prove the order and not just
    // the presence of the copies. c is the start of the second service's part and serves below as
    // the border between the two services.
    const qsizetype a = all.indexOf(QStringLiteral("Merchant Copy")),
                    b = all.indexOf(QStringLiteral("Customer Copy"), a),
                    c = all.indexOf(QStringLiteral("Customer Copy"), b + 1),
                    d = all.indexOf(QStringLiteral("Merchant Copy"), c);
    EXPECT_TRUE(a >= 0 && b > a && c > b && d > c) << all.toStdString();
    EXPECT_LT(all.indexOf(QStringLiteral("Processed by Shop 2 Shop")), c);
    EXPECT_GT(all.indexOf(QStringLiteral("Processed by EezyPay")), c);
    // 16:05 at +02:00 is 14:05 UTC, and the slip shows the UTC time.
    EXPECT_TRUE(lines.contains(QStringLiteral("Time Stamp            07 MAR 2025 14:05")));
    EXPECT_TRUE(lines.contains(pairLine(QStringLiteral("Org: "), QStringLiteral("Main Road (SC1)"))));
    EXPECT_TRUE(lines.contains(pairLine(QStringLiteral("Payment From: "), QStringLiteral("Corner Shop (CS9)"))));
    EXPECT_TRUE(lines.contains(pairLine(QStringLiteral("Transaction ID: "), QStringLiteral("991"))));
    // Amount lines fill 39 columns: 10 for the label, 19 spaces and a right-aligned field of 10. A
    // count of 2 means one line on each of the service's two copies.
    EXPECT_EQ(lines.count(QStringLiteral("Fee Amount") + QString(19, QLatin1Char(' ')) + QStringLiteral("      2.50")),
              2);
    // EezyPay has no reply here, so its amount of 45.50 can only come from the payment row.
    EXPECT_EQ(lines.count(QStringLiteral("Amount") + QString(19, QLatin1Char(' ')) + QStringLiteral("ZAR      45.50")),
              2);
    EXPECT_EQ(lines.count(pairLine(QStringLiteral("Request Id: "), QStringLiteral("REQ9"))), 2);
}

// The two rows differ in their letter case and TID. The pay code must be exactly WL, so the row
// with wl is left out, while the service name matches in capitals too, so T2 prints on both
// copies.
TEST_F(WalletSlips, LetterCaseOfPayCodeAndServiceName)
{
    walletRow(QStringLiteral("wl"), QStringLiteral("Celbux"),
              QStringLiteral(R"({"Amount":12345,"State":"PAID","TID":"T1"})"));
    walletRow(QStringLiteral("WL"), QStringLiteral("CELBUX"),
              QStringLiteral(R"({"Amount":12345,"State":"PAID","TID":"T2"})"));
    const QStringList lines = printed();
    EXPECT_EQ(lines.count(pairLine(QStringLiteral("Transaction Id: "), QStringLiteral("T1"))), 0);
    EXPECT_EQ(lines.count(pairLine(QStringLiteral("Transaction Id: "), QStringLiteral("T2"))), 2)
        << joined(lines).toStdString();
    // This service's reply gives the amount in cents: 12345 / 100 = 123.45. The payment row's own
    // amount of 100 is not what prints.
    EXPECT_EQ(lines.count(QStringLiteral("Amount") + QString(19, QLatin1Char(' ')) + QStringLiteral("ZAR     123.45")),
              2)
        << joined(lines).toStdString(); // cents
}

// Three replies with different damage. An object with wrong member types and an array both still
// print a Shop2Shop slip with fallback values, while a Celbux reply that is not JSON drops that
// service altogether.
TEST_F(WalletSlips, MissingMembersAndWrongTypesFallBack)
{
    walletRow(QStringLiteral("WL"), QStringLiteral("Shop2Shop"),
              QStringLiteral(R"({"txnId":"abc","profitAmount":9,"timeStamp":"yesterday","amount":"12.5"})"));
    walletRow(QStringLiteral("WL"), QStringLiteral("Celbux"), QStringLiteral("not json"));
    walletRow(QStringLiteral("WL"), QStringLiteral("Shop2Shop"), QStringLiteral("[1,2]"));
    const QStringList lines = printed();
    const QString all = joined(lines);
    // Two Shop2Shop rows with two copies each give four lines. The text "abc" and the missing
    // txnId both fall back to 0.
    EXPECT_EQ(lines.count(pairLine(QStringLiteral("Transaction ID: "), QStringLiteral("0"))), 4) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Fee Amount")));
    // The first reply does hold a profitAmount of 9, yet no profit line may appear on the slip.
    EXPECT_FALSE(all.contains(QStringLiteral("Profit Amount")));
    EXPECT_EQ(all.count(QStringLiteral("Invalid Timestamp")), 4);
    // The amount arrives as the string "12.5" and is still read as a number. It shows on the two
    // copies of the first row only, which is why this count is 2 and not 4.
    EXPECT_EQ(lines.count(QStringLiteral("Total") + QString(24, QLatin1Char(' ')) + QStringLiteral("     12.50")), 2);
    EXPECT_FALSE(all.contains(QStringLiteral("Celbux")));
}

// A time with an offset is moved to UTC, so 01:00 at -03:00 becomes 04:00. A time without an
// offset is kept as written. Fractions of a second are accepted and dropped, and text in another
// date form, or an empty string, gives the fixed words instead of an error.
TEST(WalletTimestamps, Forms)
{
    EXPECT_EQ(ss_Slip_Wallet_FormatTimestamp(QStringLiteral("2025-03-07T16:05:00+02:00")),
              QStringLiteral("07 MAR 2025 14:05"));
    EXPECT_EQ(ss_Slip_Wallet_FormatTimestamp(QStringLiteral("2025-03-07T16:05:00")),
              QStringLiteral("07 MAR 2025 16:05"));
    EXPECT_EQ(ss_Slip_Wallet_FormatTimestamp(QStringLiteral("2025-12-31T23:30:00Z")),
              QStringLiteral("31 DEC 2025 23:30"));
    EXPECT_EQ(ss_Slip_Wallet_FormatTimestamp(QStringLiteral("2025-03-07T01:00:00.250-03:00")),
              QStringLiteral("07 MAR 2025 04:00"));
    EXPECT_EQ(ss_Slip_Wallet_FormatTimestamp(QStringLiteral("07/03/2025")), QStringLiteral("Invalid Timestamp"));
    EXPECT_EQ(ss_Slip_Wallet_FormatTimestamp(QString()), QStringLiteral("Invalid Timestamp"));
}

// Month 13 does not stop the document from being read, so the print function itself has to notice
// it. It must do so before it writes: a false result with half a slip already on the paper would
// fail the last check.
TEST_F(WalletSlips, AHeaderDateThatIsNoDatePrintsNothing)
{
    exec(QStringLiteral("UPDATE DOCHeader SET TranDate = '2026/13/45'"));
    walletRow(QStringLiteral("WL"), QStringLiteral("EezyPay"), QString());
    PrintCtl().PrintTxTp = QStringLiteral("DEBPMT");
    PrintCtl().PrintDocNo = QStringLiteral("S1");
    ASSERT_TRUE(sp_Read_Document());
    EXPECT_FALSE(ss_Slip_Wallet_Print(PrintCtl().Document));
    EXPECT_TRUE(allBytes().isEmpty());
}

// ---------------------------------------------------------------- vouchers

class VoucherSlips : public SlipDbTest {
protected:
    // Sets up one sales document R9 with three vouchers: a returns voucher 123456 and two loyalty
    // vouchers L1 and L2. The e-mail address of the branch is cleared because the loyalty test
    // expects no E-mail line.
    void SetUp() override
    {
        SlipDbTest::SetUp();
        Glob().DefaultCashAccount = QStringLiteral("CASH");
        Glob().BranchDetails.BREMail.clear();
        // The request is shared by the program and outlives a test, so it is replaced by a fresh
        // one before the document fields are filled in. Without that, fields set by an earlier
        // test would leak into this one.
        TVoucherSlipRequest& r = VoucherSlipRequest();
        r = TVoucherSlipRequest{};
        r.DocNo = QStringLiteral("R9");
        r.DocTxTp = QStringLiteral("POSCSR");
        r.PartnerNo = QStringLiteral("P-42");
        exec(QStringLiteral(
            "INSERT INTO SysSalesReps (CO, Branch, RepCode, RepName) VALUES ('01', '001', 'R1', 'Sam')"));
        exec(QStringLiteral(
            "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, SalesRep) VALUES ('01', '001', 'POSCSR', 'R9', 'R1')"));
        // L1 is worth 10 and L2 is worth 20, so the printed amount alone shows which loyalty
        // voucher a slip belongs to.
        exec(QStringLiteral(
            "INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, VoucherType, VoucherTxTp, DocTxTp, DocNo, "
            "Account, Name, DateCreated, TillNo, Amount, Description, VoucherKey, ReferenceNo) VALUES "
            "('01', '001', '123456', 'R', 'POSRVO', 'POSCSR', 'R9', 'ACC1', 'Jane Customer', '2026/03/09', '03', "
            "75.5, 'Wrong size', 'K1', 'REF-1'), "
            "('01', '001', 'L1', 'I', 'POSIRR', 'POSCSR', 'R9', '', 'Member', '2026/03/09', '03', 10, '', '', ''), "
            "('01', '001', 'L2', 'I', 'POSIRR', 'POSCSR', 'R9', '', 'Member', '2026/03/09', '03', 20, '', '', '')"));
    }
};

// The stored bytes pin the whole slip. The line checks after them name the parts that matter, so a
// mismatch is easier to place than with the bytes alone.
TEST_F(VoucherSlips, AReturnsVoucherIsByteForByte)
{
    ASSERT_TRUE(spv_PrintVoucher(QStringLiteral("R"), QStringLiteral("123456"), QStringLiteral("Y")))
        << Glob().LastErrorText.toStdString();
    const QByteArray bytes = jobs(1).value(0);
    expectGolden(QStringLiteral("returns-voucher.bin"), bytes);
    const EscPosSlip slip = sfgt_ReadEscPos(bytes);
    const QStringList lines = slip.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Account No...: ACC1"))) << joined(lines).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Salesrep.....: R1/Sam")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Date Created.: 2026/03/09  -  14:05:06")));
    // The last argument is Y here and still no DUPLICATE text appears, unlike in
    // spv_PrintInfinityVoucher, where Y brings it.
    EXPECT_FALSE(joined(lines).contains(QStringLiteral("DUPLICATE")));
    ASSERT_EQ(slip.commands(QStringLiteral("barcode")).size(), 1);
    EXPECT_EQ(slip.commands(QStringLiteral("barcode")).first().data, QByteArray("123456"));
}

// Changes three things at once: the printer kind, the account and the document type. The account
// is now the till's own cash account, so the account and name lines must go. For POSVVO the
// voucher key K1 replaces the number 123456, both in the text and in the barcode.
TEST_F(VoucherSlips, WideKindAndOwnAccountAndPosvvo)
{
    Glob().PrinterType = QStringLiteral("I");
    exec(QStringLiteral("UPDATE POSVouchers SET Account = 'CASH', DocTxTp = 'POSVVO' WHERE VoucherNo = '123456'"));
    // The row and the request are changed together so that both name the same document type.
    VoucherSlipRequest().DocTxTp = QStringLiteral("POSVVO");
    ASSERT_TRUE(spv_PrintVoucher(QStringLiteral("R"), QStringLiteral("123456"), QString()))
        << Glob().LastErrorText.toStdString();
    const EscPosSlip slip = sfgt_ReadEscPos(jobs(1).value(0));
    const QStringList lines = slip.lines();
    // The heading is centred over 24 columns, while the ruled line further down is still 39
    // characters wide.
    EXPECT_TRUE(lines.contains(sfg_CentreText(QStringLiteral("RETURNS VOUCHER"), 24))) << joined(lines).toStdString();
    EXPECT_FALSE(joined(lines).contains(QStringLiteral("Account No...:")));
    EXPECT_FALSE(joined(lines).contains(QStringLiteral("Name...:")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Voucher No...: K1")));
    EXPECT_EQ(slip.commands(QStringLiteral("barcode")).value(0).data, QByteArray("K1"));
    EXPECT_TRUE(lines.contains(QString(39, QLatin1Char('='))));
}

// The lookup names itself twice in the message, because its own "not found" text is wrapped as the
// reason of its read error. The check covers the full string, so a change to either layer shows up
// here.
TEST_F(VoucherSlips, AMissingVoucherPrintsNothing)
{
    EXPECT_FALSE(spv_PrintVoucher(QStringLiteral("R"), QStringLiteral("999"), QString()));
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("[SysPrtVoucher.spv_GetVoucherDetails] SQL Error Reading object \"POSVouchers\". "
                             "Reason: [SysPrtVoucher.spv_GetVoucherDetails] NO VOUCHER NO. \"999\" FOUND"));
    EXPECT_TRUE(allBytes().isEmpty());
}

// One call prints one slip for each loyalty payment of the document. The payments are stored as L2
// then L1, the reverse of the voucher rows, so the order of the slips shows that it follows the
// payments.
TEST_F(VoucherSlips, LoyaltySlipsOnePerPaymentMaskedAndNoDrawerOnADuplicate)
{
    for (const char* no : {"L2", "L1"})
        exec(QStringLiteral("INSERT INTO DOCPayments (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, PayCode, "
                            "VoucherType, VoucherNo, "
                            "IDNo, VouchName, Amount) VALUES ('01', '001', '001', 'POSCSR', '03', 'R9', 'VC', 'I', ?, "
                            "'6001234567', "
                            "'Loyal Member', 5)"),
             {QLatin1String(no)});
    ASSERT_TRUE(spv_PrintInfinityVoucher(QStringLiteral("I"), QString(), QStringLiteral("N")))
        << Glob().LastErrorText.toStdString();
    const QList<QByteArray> first = jobs(2);
    ASSERT_EQ(first.size(), 2);
    // The slip shows the voucher's own amount, 20 or 10, and not the 5 stored on the payment.
    EXPECT_TRUE(first[0].contains("R 20.00")); // RecID order: L2 first
    EXPECT_TRUE(first[1].contains("R 10.00"));
    for (const QByteArray& b : first) {
        EXPECT_EQ(b.count(esc::kDrawerKick), 1);
        const QStringList lines = textLines(b);
        EXPECT_TRUE(lines.contains(QStringLiteral("Card No.:******4567"))) << joined(lines).toStdString();
        // The name comes from the payment's VouchName; the voucher row itself says only "Member".
        EXPECT_TRUE(lines.contains(QStringLiteral("Name...: Loyal Member")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Till No......: 03/Mary   ")));
        EXPECT_FALSE(joined(lines).contains(QStringLiteral("E-mail: ")));
    }
    ASSERT_TRUE(spv_PrintInfinityVoucher(QStringLiteral("I"), QString(), QStringLiteral("Y")));
    // The list still holds the two slips from the first run, so the duplicates are at positions 2
    // and 3. value() returns an empty array if a job is missing, and the text check below then
    // fails instead of the index going out of range.
    const QList<QByteArray> all = jobs(4);
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(all.value(i).count(esc::kDrawerKick), 0);
        EXPECT_FALSE(all.value(i).contains(esc::kShortKick));
        EXPECT_TRUE(textLines(all.value(i)).contains(sfg_CentreText(QStringLiteral("* DUPLICATE COPY *"), 28)));
    }
}

// No payment is stored in this test, so the search comes back empty. The message names the
// document from the request, R9, and not the voucher type that was asked for.
TEST_F(VoucherSlips, NoVoucherPaymentSaysSo)
{
    EXPECT_FALSE(spv_PrintInfinityVoucher(QStringLiteral("J"), QString(), QString()));
    EXPECT_TRUE(Glob().LastErrorText.endsWith(QStringLiteral("NO VOUCHER PAYMENT FOUND FOR \"R9\"")))
        << Glob().LastErrorText.toStdString();
}

// The masked text keeps its length: ten digits become six stars and four digits. With four
// characters there is nothing left to mask, and an empty number stays empty.
TEST(VoucherMasking, OnlyTheLastFourShow)
{
    EXPECT_EQ(spv_MaskCardNo(QStringLiteral("6001234567")), QStringLiteral("******4567"));
    EXPECT_EQ(spv_MaskCardNo(QStringLiteral("1234")), QStringLiteral("1234"));
    EXPECT_EQ(spv_MaskCardNo(QString()), QString());
}

// ---------------------------------------------------------------- park slips

class ParkSlips : public SlipDbTest {
protected:
    // The date, the time and the details are stored with stray spaces on purpose, and the details
    // are longer than the slip allows. One line has no link code and the other has one, so both
    // ways of choosing the printed code are covered.
    void SetUp() override
    {
        SlipDbTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO POSParkHeader (CO, Branch, TxTp, DocNo, TranDate, TranTime, Details, Account, Name, TillNo, "
            "TotalIncl) VALUES ('01', '001', 'POSCSH', 'PK12', '2026/03/09 ', ' 14:00:00', "
            "'  Table 4 and a very long note for the kitchen', 'CASH', 'Walk In', '03', 87.5)"));
        exec(QStringLiteral(
            "INSERT INTO POSParkDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Description1, Quantity, Price, "
            "LineTotalIncl) VALUES ('01', '001', 'POSCSH', 'PK12', 'BURGER', '', 'Cheese Burger', 2.5, 25, 62.5), "
            "('01', '001', 'POSCSH', 'PK12', 'COLA', 'COLA-330', 'Cola 330ml', 1, 25, 25)"));
    }
};

TEST_F(ParkSlips, Mode1IsByteForByte)
{
    ASSERT_TRUE(spss_PrintParkSale(QStringLiteral("1"), QStringLiteral("PK12"))) << Glob().LastErrorText.toStdString();
    const QByteArray bytes = jobs(1).value(0);
    expectGolden(QStringLiteral("park-slip.bin"), bytes);
    const EscPosSlip slip = sfgt_ReadEscPos(bytes);
    // The leading spaces are gone and the text stops after 23 characters, at "long".
    EXPECT_TRUE(slip.lines().contains(QStringLiteral("Reference  : Table 4 and a very long")))
        << joined(slip.lines()).toStdString();
    // The stored date ends with a space and the time starts with one; both must be trimmed, or the
    // gaps around the dash would be wider.
    EXPECT_TRUE(slip.lines().contains(QStringLiteral("Park Date  : 2026/03/09  -  14:00:00")));
    ASSERT_EQ(slip.commands(QStringLiteral("barcode")).size(), 1);
    EXPECT_EQ(slip.commands(QStringLiteral("barcode")).first().symbology, QStringLiteral("CODE39"));
    EXPECT_EQ(slip.commands(QStringLiteral("barcode")).first().data, QByteArray("PK12"));
}

// Mode 4 sends a park slip and a kitchen order in a single job, so the kitchen part has to be cut
// out before it can be compared with its own stored bytes.
TEST_F(ParkSlips, AKitchenOrderIsByteForByte)
{
    ASSERT_TRUE(spss_PrintParkSale(QStringLiteral("4"), QStringLiteral("PK12")));
    const QByteArray bytes = jobs(1).value(0);
    const qsizetype kitchen = bytes.indexOf("* KITCHEN ORDER *");
    ASSERT_GT(kitchen, 0);
    // Searches backwards from the kitchen heading for the nearest initialise and large-print pair,
    // which is where the second slip begins. A forward search could stop at an earlier slip.
    expectGolden(QStringLiteral("kitchen-order.bin"),
                 bytes.mid(bytes.lastIndexOf(esc::kInitialise + esc::kLargePrint, kitchen)));
    const QStringList lines = textLines(bytes);
    // BURGER has no link code, so its stock code prints; the other item prints its link code
    // COLA-330 in place of COLA.
    EXPECT_TRUE(lines.contains(QStringLiteral("Stock Code : BURGER"))) << joined(lines).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Stock Code : COLA-330")));
    EXPECT_TRUE(lines.contains(QStringLiteral("2.50       x 25.00          62.50       ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Quantity : 2.50   ")));
    EXPECT_EQ(sfgt_ReadEscPos(bytes).commands(QStringLiteral("barcode")).size(), 1); // the kitchen order has none
}

// The quantity is padded to eight characters before the x, so 2.50 is followed by four spaces.
TEST_F(ParkSlips, ItemsSlipQuantities)
{
    ASSERT_TRUE(spss_PrintParkSale(QStringLiteral("2"), QStringLiteral("PK12")));
    const QStringList lines = textLines(jobs(1).value(0));
    EXPECT_TRUE(lines.contains(QStringLiteral("2.50    x Cheese Burger"))) << joined(lines).toStdString();
}

// An unknown mode counts as success with no output, while a missing parked sale is an error. The
// empty output is checked between the two calls, so it speaks for the unknown mode alone.
TEST_F(ParkSlips, AnUnknownModePrintsNothing_AMissingParkSaysWhich)
{
    ASSERT_TRUE(spss_PrintParkSale(QStringLiteral("5"), QStringLiteral("PK12")));
    EXPECT_TRUE(allBytes().isEmpty());
    EXPECT_FALSE(spss_PrintParkSale(QStringLiteral("1"), QStringLiteral("PK99")));
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("[SysPrtParkSale.spss_PrintParkSale] Error printing parked sale \"PK99\". Reason: "
                             "[SysPrtParkSale.spss_GetParkData] SQL Error Reading object \"POSParkHeader\". Reason: "
                             "[SysPrtParkSale.spss_GetParkData] PARKED SALE NUMBER \"PK99\" NOT FOUND"));
}

// A parked sale without lines is not an error: the heading and the closing line still print, both
// centred over 39 columns.
TEST_F(ParkSlips, AParkWithoutLinesPrintsItsFrame)
{
    exec(QStringLiteral("DELETE FROM POSParkDetails"));
    ASSERT_TRUE(spss_PrintParkSale(QStringLiteral("3"), QStringLiteral("PK12")));
    const QStringList lines = textLines(jobs(1).value(0));
    EXPECT_TRUE(lines.contains(sfg_CentreText(QStringLiteral("* END OF PARK ITEM DETAILS *"), 39)));
    EXPECT_TRUE(lines.contains(sfg_CentreText(QStringLiteral("I T E M   D E T A I L S"), 39)));
}

} // namespace
