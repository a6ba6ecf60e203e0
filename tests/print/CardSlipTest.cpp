// Card-payment and card-withdrawal slips, printed from stored payment rows.
#include "SlipFixture.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "print/SysPrtCardSlip.h"
#include "print/SysPrtCardWithdrawal.h"
#include "print/SysSlip.h"

using namespace till;
using namespace till::test;

namespace {

const QString kFullPan = QStringLiteral("4111111111111111");
// A second number, so a test can tell which field of a reply was printed: the two end in 0004 and
// 1111.
const QString kFullPan2 = QStringLiteral("5500000000000004");

const QString kTjReply = QStringLiteral(
    R"({"response_code":"00","response_text":"Approved","authID":"A1B2","amount":15000,"cash":5000,"reference":"UTI-77",)"
    R"("tran":"60","rrn":"RRN123","card":"4111111111111111","card_entry":"I","sign":true,"cryptogram_type":"ARQC",)"
    R"("cryptogram":"ABCDEF","apl":"VISA CREDIT","tvr":"0000008000","aid":"A0000000031010","tsi":"E800","iad":"06010A",)"
    R"("pos":"T9","store":"S7","card_name":"VISA","pin_statement":"PIN OK",)"
    R"("receipt":[{"text":"APPROVED"},{"text":"THANK\u0007 YOU"}]})");

// Holds the card number twice with different values, once as an element and once as a named entry,
// and on request the RRN as well. A slip therefore shows which source it used. The customer and
// merchant entries are separate lists, and the amount is in cents.
QString fnbReply(bool withRrnEntry)
{
    return QStringLiteral(
               "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
               "<ns2:transactResponse xmlns:ns2=\"http://fnb.example/switch\"><status>Approved</status><UTI>U-1</UTI>"
               "<retrievalReferenceNumber>RRN-EL</retrievalReferenceNumber><authorisationCode>AUTH9</authorisationCode>"
               "<pan>4111111111111111</pan><amount>25000</amount><amountOther>0</amountOther>"
               "<signatureRequired>true</signatureRequired><customerAdditionalData>") +
           (withRrnEntry ? QStringLiteral("<entry name=\"RRN\">RRN-ENTRY</entry>") : QString()) +
           QStringLiteral("<entry name=\"Card Number\">5500000000000004</entry><entry name=\"entry mode\">Chip</entry>"
                          "<entry name=\"Response Code\">00</entry></customerAdditionalData><merchantAdditionalData>"
                          "<entry name=\"TSI\">E800</entry><entry name=\"TC\">TC1</entry></merchantAdditionalData>"
                          "</ns2:transactResponse></S:Body></S:Envelope>");
}

class CardSlips : public SlipDbTest {
protected:
    void SetUp() override
    {
        SlipDbTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Name, TranDate, TranTime, TillNo, TotalIncl, "
            "CreditCards) VALUES ('01', '001', 'DEBPMT', 'P100', 'ACC1', 'J Smith', '2026/03/09', '14:00:00', '03', "
            "250, 250)"));
    }
    // Stores one card payment for P100. The bound values follow the column order, not the
    // parameter order: authCode comes before the currency. An empty authCode is read as response
    // code 0, "Approved".
    void cardRow(const QString& response, double amount = 250, double cashBack = 0, const QString& cardNo = QString(),
                 const QString& ccy = QString(), double rate = 0, const QString& authCode = QString())
    {
        exec(
            QStringLiteral(
                "INSERT INTO DOCPayments (CO, Branch, TxTp, TillNo, DocNo, PayCode, Amount, VouchAmount, Response, "
                "CardNo, CardName, CardType, CCRRN, CCPOSEntry, AuthCode, CCYCode, CCYRate, CCSessionID, CCTerminalID, "
                "CCAuthID, CCUUID, CCEMVAID) VALUES ('01', '001', 'DEBPMT', '03', 'P100', 'CR', ?, ?, ?, ?, 'VISA', "
                "'CREDIT', 'R55', '5', ?, ?, ?, 'SID1', 'TID1', 'AUTH1', 'UUID1', 'A0001')"),
            {amount, cashBack, response, cardNo, authCode, ccy, rate});
    }
    // Reads P100 back from the database, so the rows must be stored before this is called. A
    // failed read is reported, but the current document is still returned.
    PrintDocument document()
    {
        PrintCtl().PrintTxTp = QStringLiteral("DEBPMT");
        PrintCtl().PrintDocNo = QStringLiteral("P100");
        EXPECT_TRUE(sp_Read_Document());
        return PrintCtl().Document;
    }
    // The issuer selects the layout. All copies for all rows come out as one job, so the counts in
    // the tests are over the whole list of lines.
    QStringList cardSlip(const QString& issuer)
    {
        Glob().CardTerminal.Issuer = issuer;
        EXPECT_TRUE(ss_Slip_CreditCard_Print(document())) << Glob().LastErrorText.toStdString();
        return textLines(jobs(1).value(0));
    }
};

TEST_F(CardSlips, TheOfflinePairIsByteForByte)
{
    cardRow(QString(), 250, 50);
    // Both this parameter and the flag below are needed for an offline slip.
    param("USER", 132, QStringLiteral("Y"));
    Glob().CardSlipOffline = 1;
    ASSERT_TRUE(ss_Slip_CreditCard_Print(document()));
    const QList<QByteArray> j = jobs(1);
    ASSERT_EQ(j.size(), 1);
    expectGolden(QStringLiteral("card-offline-pair.bin"), j[0]);
    const QStringList lines = textLines(j[0]);
    EXPECT_TRUE(lines.contains(QStringLiteral("        OFFLINE PED        "))) << joined(lines).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("        OFFILE PED        ")));
    // This is the time of printing; the document itself was stored with 14:00:00.
    EXPECT_TRUE(lines.contains(QStringLiteral("TIMESTAMP:          2026/03/09 14:05:06")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TILL #NO:                       03/Mary")));
    // The flag serves one print only. If it stayed set, the next card slip would be treated as
    // offline too.
    EXPECT_EQ(Glob().CardSlipOffline, 0);
}

TEST_F(CardSlips, OfflineWithoutUser132PrintsNothingAndClearsTheFlag)
{
    cardRow(QString());
    Glob().CardSlipOffline = 1;
    // Having nothing to print still counts as success.
    ASSERT_TRUE(ss_Slip_CreditCard_Print(document()));
    EXPECT_TRUE(allBytes().isEmpty());
    EXPECT_EQ(Glob().CardSlipOffline, 0);
}

TEST_F(CardSlips, ATjSlipFromAStoredReplyIsByteForByte)
{
    cardRow(kTjReply);
    Glob().CardTerminal.Issuer = QStringLiteral("TJ");
    ASSERT_TRUE(ss_Slip_CreditCard_Print(document()));
    const QByteArray bytes = jobs(1).value(0);
    expectGolden(QStringLiteral("card-tj.bin"), bytes);
    const QStringList lines = textLines(bytes);
    // tran "60": the sale is the amount less the cash back.
    EXPECT_EQ(lines.count(QStringLiteral("SALE AMOUNT:                     100.00")), 2) << joined(lines).toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("CASHBACK AMOUNT:                  50.00")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("Entry Mode: Chip Insert")));
    EXPECT_TRUE(lines.contains(sfg_CentreText(QStringLiteral("THANK YOU"), 39))); // the BEL left the switch's text
    EXPECT_FALSE(bytes.contains('\x07'));
    EXPECT_EQ(lines.count(QStringLiteral("Signature")), 0); // centred, so never bare
}

TEST_F(CardSlips, ABadTjReplySkipsOnlyItsOwnRow)
{
    cardRow(kTjReply, 100);
    cardRow(QStringLiteral("not json {"), 200);
    // A good row after the bad one shows that the loop goes on and does not merely keep what it
    // had printed before.
    cardRow(QString(kTjReply).replace(QStringLiteral("UTI-77"), QStringLiteral("UTI-88")), 300);
    const QStringList lines = cardSlip(QStringLiteral("TJ"));
    // Two copies for each good row, none for the bad one.
    EXPECT_EQ(lines.count(QStringLiteral("UTI: UTI-77")), 2) << joined(lines).toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("UTI: UTI-88")), 2);
    EXPECT_TRUE(Glob().AppLogLines.join(QLatin1Char('\n')).contains(QStringLiteral("not JSON")));
}

TEST_F(CardSlips, AnFnbReplyIsReadWithItsNamespacesAndTheEntryWins)
{
    cardRow(fnbReply(true));
    QStringList lines = cardSlip(QStringLiteral("FNB"));
    // The reply also holds RRN-EL as an element; the named entry takes precedence over it.
    EXPECT_EQ(lines.count(QStringLiteral("RRN: RRN-ENTRY")), 2) << joined(lines).toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Entry Mode: Chip")), 1); // the merchant copy reads its own entries
    EXPECT_TRUE(lines.contains(QStringLiteral("TSI: E800")));
    EXPECT_EQ(lines.count(sfg_CentreText(QStringLiteral("Signature"), 39)), 1); // merchant copy only
    // 25000 cents from the reply.
    EXPECT_EQ(lines.count(QStringLiteral("SALE AMOUNT:                     250.00")), 2);
}

TEST_F(CardSlips, WithoutTheRrnEntryTheElementPrints)
{
    cardRow(fnbReply(false));
    const QStringList lines = cardSlip(QStringLiteral("FNB"));
    // The element is the fallback when the entry is missing.
    EXPECT_EQ(lines.count(QStringLiteral("RRN: RRN-EL")), 2) << joined(lines).toStdString();
}

TEST_F(CardSlips, AnFnbRowWithoutWellFormedXmlPrintsNothingAndIsLogged)
{
    cardRow(QStringLiteral("<S:Envelope><broken"));
    // An empty reply counts as malformed too, which is why two log lines are expected.
    cardRow(QString());
    Glob().CardTerminal.Issuer = QStringLiteral("FNB");
    ASSERT_TRUE(ss_Slip_CreditCard_Print(document()));
    EXPECT_TRUE(allBytes().isEmpty());
    EXPECT_EQ(Glob().AppLogLines.join(QLatin1Char('\n')).count(QStringLiteral("not well-formed XML")), 2);
}

TEST_F(CardSlips, Eftcorp_ABlankCurrencyAfterOneWithACurrencyConvertsNothing)
{
    exec(QStringLiteral(
        "INSERT INTO SysCurrencyMst (CCYCode, CCYName, CCYSymbol, CCYNumCode) VALUES ('USD', 'US Dollar', '$', 840)"));
    // Three rows with two copies each, so a line common to all rows appears six times. Row 1
    // divides 200 by its rate of 20 and prints 10.00; its code 13 reads "Invalid Amount".
    cardRow(QString(), 200, 0, QString(), QStringLiteral("USD"), 20, QStringLiteral("13"));
    // Has a rate but no currency. It must not take over the USD of the row before, so it prints
    // 200.00 and a blank currency.
    cardRow(QString(), 200, 0, QString(), QString(), 20);
    // A rate of 0 must not be divided by; the amount stays 300.00 although the currency is shown.
    cardRow(QString(), 300, 0, QString(), QStringLiteral("USD"), 0);
    const QStringList lines = cardSlip(QStringLiteral("EFTCORP"));
    const QString all = joined(lines);
    EXPECT_EQ(lines.count(QStringLiteral("Goods:                            10.00")), 2) << all.toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Currency:                US Dollar[840]")), 2 + 2); // rows 1 and 3
    EXPECT_EQ(lines.count(pairLine(QStringLiteral("Currency:"), QString())), 2); // row 2: no currency
    EXPECT_EQ(lines.count(QStringLiteral("Goods:                           200.00")), 2); // row 2 unconverted
    EXPECT_EQ(lines.count(QStringLiteral("Goods:                           300.00")), 2); // a rate of 0: unconverted
    EXPECT_EQ(lines.count(QStringLiteral("Response Message:        Invalid Amount")), 2);
    // Rows 2 and 3 have no code, which reads as 0, on two copies each.
    EXPECT_EQ(lines.count(QStringLiteral("Response Message:              Approved")), 4);
    EXPECT_EQ(lines.count(QStringLiteral("Method:   Integrated circuit card (ICC)")), 6);
    EXPECT_EQ(lines.count(QStringLiteral("Cashback Amount:                   0.00")), 6);
}

TEST_F(CardSlips, OnlyMerchantCopiesWithUser140N)
{
    cardRow(QString(), 120, 0);
    cardRow(QString(), 80, 20);
    param("USER", 140, QStringLiteral("N"));
    const QStringList lines = cardSlip(QStringLiteral("NEDBANK"));
    EXPECT_EQ(lines.count(sfg_CentreText(QStringLiteral("CUSTOMER COPY"), 39)), 0);
    // One line per row instead of two, since the customer copies are gone.
    EXPECT_EQ(lines.filter(QStringLiteral("SALE AMOUNT:")).size(), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("SALE AMOUNT:                     120.00")))
        << joined(lines).toStdString();
    // This layout prints the stored amount as the sale and does not take the cash back of 20 off
    // it, unlike the TJ slip with tran "60".
    EXPECT_TRUE(lines.contains(QStringLiteral("SALE AMOUNT:                      80.00")));
    EXPECT_EQ(lines.filter(QStringLiteral("CASHBACK AMOUNT:")).size(), 1); // zero cash back prints no line
}

TEST_F(CardSlips, ADocumentWithoutCardRowsPrintsNothing)
{
    const QStringList lines = QStringList();
    Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
    // Returns true with an empty printer: no card rows is not an error.
    ASSERT_TRUE(ss_Slip_CreditCard_Print(document()));
    EXPECT_TRUE(allBytes().isEmpty());
}

// ---- masking: a full number never reaches the paper ----

struct MaskCase {
    // Selects the layout, and with it the source of the number: a stored reply for FNB and TJ, the
    // row's own CardNo for the others.
    const char* issuer;
    bool fnb; // the number comes from an FNB reply
    bool tj; // from a TJ reply
    // The masked text as the slip shows it: twelve stars and the last four of sixteen digits.
    const char* shown;
};

class CardNumberMasking : public CardSlips, public ::testing::WithParamInterface<MaskCase> {};

// Runs each layout on a row that holds a full number and searches the whole output, so a number
// printed under some other label would also be found.
TEST_P(CardNumberMasking, OnEveryLayoutAndCopy)
{
    const MaskCase c = GetParam();
    if (c.fnb)
        cardRow(fnbReply(true));
    else if (c.tj)
        cardRow(kTjReply);
    else
        cardRow(QString(), 250, 0, kFullPan + QStringLiteral("=2512101"));
    // For the layouts that read CardNo, the stored value has more data after an equals sign; that
    // tail must stay off the slip as well.
    const QStringList lines = cardSlip(QLatin1String(c.issuer));
    const QString all = joined(lines);
    EXPECT_FALSE(all.contains(kFullPan)) << all.toStdString();
    EXPECT_FALSE(all.contains(kFullPan2));
    EXPECT_FALSE(all.contains(QStringLiteral("2512101")));
    // Once on each of the two copies.
    EXPECT_EQ(all.count(QLatin1String(c.shown)), 2) << all.toStdString();
}

// The FNB case ends in 0004, the value of the named entry, and not in 1111 from the pan element.
INSTANTIATE_TEST_SUITE_P(Layouts, CardNumberMasking,
                         ::testing::Values(MaskCase{"NEDBANK", false, false, "PAN: ************1111"},
                                           MaskCase{"EFTCORP", false, false, "************1111"},
                                           MaskCase{"FNB", true, false, "Card Number: ************0004"},
                                           MaskCase{"TJ", false, true, "Card Number: ************1111"}));

TEST(CardSlipCodes, ResponseAndEntryTexts)
{
    EXPECT_EQ(ss_GetReasonCodeText(QStringLiteral("ResponseCode"), 0), QStringLiteral("Approved"));
    // Spaces around the kind are trimmed, but its case matters: "responsecode" below gives an
    // empty text, not the one for unknown codes.
    EXPECT_EQ(ss_GetReasonCodeText(QStringLiteral(" ResponseCode "), 13), QStringLiteral("Invalid Amount"));
    EXPECT_EQ(ss_GetReasonCodeText(QStringLiteral("ResponseCode"), 97), QStringLiteral("Unknown response code"));
    EXPECT_EQ(ss_GetReasonCodeText(QStringLiteral("PanEntryMode"), 95),
              QStringLiteral("Integrated circuit card (ICC), Track 2 possibly constructed manually"));
    EXPECT_EQ(ss_GetReasonCodeText(QStringLiteral("PanEntryMode"), 6), QStringLiteral("Unknown Pan Entry Mode"));
    EXPECT_EQ(ss_GetReasonCodeText(QStringLiteral("responsecode"), 0), QString());
    // Withdrawals have their own table with other wording, such as a small "a" in "amount" for the
    // same code 13, so the two functions cannot be swapped.
    EXPECT_EQ(scw_GetReasonCodeText(QStringLiteral("ResponseCode"), 13), QStringLiteral("Invalid amount"));
    EXPECT_EQ(scw_GetReasonCodeText(QStringLiteral("ResponseCode"), 98), QStringLiteral("Exceeds cash limit"));
    EXPECT_EQ(scw_GetReasonCodeText(QStringLiteral("ResponseCode"), 51), QStringLiteral("Not sufficient funds"));
}

// ---- withdrawals ----

class Withdrawals : public SlipDbTest {
protected:
    // Prepares the withdrawal twice, as a stored header and as the open document. The open
    // document's card ends in 1111 and the stored payment row's in 0002, so the digits on a slip
    // tell which one was used.
    void SetUp() override
    {
        SlipDbTest::SetUp();
        Glob().DefaultCashAccount = QStringLiteral("CASH");
        exec(QStringLiteral(
            "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Name, TranDate, TranTime, TillNo, TotalIncl) "
            "VALUES ('01', '001', 'POSCBK', 'W7', 'CASH', 'Walk In', '2026/03/09', '14:00:00', '03', 500)"));
        TCurrentDocument& d = CurrentDocument();
        d.Header.TxTp = QStringLiteral("POSCBK");
        d.Header.TxTpDesc = QStringLiteral("Cash Withdrawal");
        d.Header.DocNo = QStringLiteral("W7");
        d.Header.Name = QStringLiteral("Walk In");
        d.Payment.Amount = 500;
        d.Payment.CardNo = kFullPan;
        d.Payment.CCPinStatement = QStringLiteral("Offline Verification");
        d.Payment.AuthCode = QStringLiteral("13");
    }
    // The values are bound with the card number first, the reverse of the parameter order, to
    // match the columns.
    void storedRow(const QString& response, const QString& cardNo = QStringLiteral("4000000000000002"))
    {
        exec(QStringLiteral(
                 "INSERT INTO DOCPayments (CO, Branch, TxTp, TillNo, DocNo, PayCode, Amount, CardNo, Response) "
                 "VALUES ('01', '001', 'POSCBK', '03', 'W7', 'CR', 500, ?, ?)"),
             {cardNo, response});
    }
};

TEST_F(Withdrawals, TheScreenCallKicksTheDrawerOnTheMerchantCopyOnly)
{
    Glob().CardTerminal.Issuer = QStringLiteral("EFTCORP");
    // No payment row is stored here, so the slip is printed from the open document.
    ASSERT_TRUE(scw_PrintCardWithdrawal());
    const QByteArray bytes = jobs(1).value(0);
    EXPECT_EQ(bytes.count(esc::kDrawerKick), 1);
    // With a single kick in the job, its place after this heading ties it to the merchant copy.
    EXPECT_GT(bytes.indexOf(esc::kDrawerKick), bytes.indexOf("Merchant Copy"));
    const QStringList lines = textLines(bytes);
    EXPECT_EQ(lines.count(QStringLiteral("Response Message:        Invalid amount")), 2) << joined(lines).toStdString();
    EXPECT_FALSE(joined(lines).contains(kFullPan));
}

TEST_F(Withdrawals, NedbankKicksAfterBothCopies_BoloroNever)
{
    Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
    ASSERT_TRUE(scw_PrintCardWithdrawal());
    EXPECT_EQ(jobs(1).value(0).count(esc::kDrawerKick), 2);
    Glob().CardTerminal.Issuer = QStringLiteral("BOLORO");
    ASSERT_TRUE(scw_PrintCardWithdrawal());
    // Jobs add up over both prints, so the second slip is at index 1.
    const QByteArray boloro = jobs(2).value(1);
    EXPECT_EQ(boloro.count(esc::kDrawerKick), 0);
    EXPECT_TRUE(textLines(boloro).contains(QStringLiteral("Boloro Amount :     500.00")));
}

TEST_F(Withdrawals, InnervationSaysPinVerifiedAndItsConfiguredAddress)
{
    Glob().CardTerminal.Issuer = QStringLiteral("INNERVATION");
    Glob().InnervationWebAddress = QStringLiteral("www.example.test");
    ASSERT_TRUE(scw_PrintCardWithdrawal());
    const QStringList lines = textLines(jobs(1).value(0));
    // The open document says "Offline Verification"; this layout prints PIN VERIFIED for it.
    EXPECT_EQ(lines.count(QStringLiteral("PIN STATENMENT:            PIN VERIFIED")), 2) << joined(lines).toStdString();
    EXPECT_EQ(lines.count(sfg_CentreText(QStringLiteral("www.example.test"), 39)), 2);
    EXPECT_EQ(lines.count(pairLine(QStringLiteral("CARD NUMBER:"), QStringLiteral("************1111"))), 2);
    // Together with the check above this shows that no other line carries the number, even masked.
    EXPECT_EQ(lines.filter(QStringLiteral("************1111")).size(), 2);
    EXPECT_EQ(Glob().WithdrawalSlipOffline, 0);
}

TEST_F(Withdrawals, ATjReplyWithoutCashPrintsTheAmountTwice)
{
    // With cash at 0 the full amount, 50000 cents, is also used for the cash line, so both lines
    // read 500.00.
    storedRow(QStringLiteral(
        R"({"amount":50000,"cash":0,"response_text":"APPROVED","response_code":"00","card":"4111111111111111"})"));
    Glob().CardTerminal.Issuer = QStringLiteral("TJ");
    ASSERT_TRUE(scw_PrintCardWithdrawal());
    const QStringList lines = textLines(jobs(1).value(0));
    EXPECT_EQ(lines.count(QStringLiteral("Total:                           500.00")), 2) << joined(lines).toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Cash Amount:                     500.00")), 2);
    EXPECT_EQ(lines.count(pairLine(QStringLiteral("Card Number:"), QStringLiteral("************1111"))), 2);
}

TEST_F(Withdrawals, ATjReplyThatIsNotJsonPrintsNeitherCopy)
{
    storedRow(QStringLiteral("garbage"));
    Glob().CardTerminal.Issuer = QStringLiteral("TJ");
    // A reply that cannot be read does not make the call fail; it only leaves the paper empty.
    ASSERT_TRUE(scw_PrintCardWithdrawal());
    EXPECT_TRUE(allBytes().isEmpty());
}

TEST_F(Withdrawals, AnFnbSignatureLineOnTheMerchantCopyOnly)
{
    storedRow(fnbReply(true));
    Glob().CardTerminal.Issuer = QStringLiteral("FNB");
    ASSERT_TRUE(scw_PrintCardWithdrawal());
    const QStringList lines = textLines(jobs(1).value(0));
    EXPECT_EQ(lines.count(sfg_CentreText(QStringLiteral("SIGNATURE"), 39)), 1) << joined(lines).toStdString();
    // 0004 comes from the reply's named entry, ahead of the row's own 0002 and the open document's
    // 1111.
    EXPECT_EQ(lines.count(pairLine(QStringLiteral("PAN:"), QStringLiteral("************0004"))), 2);
}

TEST_F(Withdrawals, AReprintThroughTheDispatcherUsesTheStoredRowAndOpensNothing)
{
    storedRow(QString(), QStringLiteral("4000000000000002"));
    form(QStringLiteral("POSCBK"), QStringLiteral("POSCBK"));
    Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
    // The open document is another withdrawal.
    CurrentDocument().Header.DocNo = QStringLiteral("W8");
    // If the open document were used, the slip would show W8, 999.00 and a card ending in 1111.
    CurrentDocument().Payment.Amount = 999;
    ASSERT_TRUE(print(QStringLiteral("POSCBK"), QStringLiteral("W7"), true)) << Glob().LastErrorText.toStdString();
    const QByteArray bytes = jobs(1).value(0);
    // This layout kicks after both copies on a first print; a reprint must leave the drawer shut.
    EXPECT_EQ(bytes.count(esc::kDrawerKick), 0);
    const QStringList lines = textLines(bytes);
    // The stored amount, once on each copy.
    EXPECT_EQ(lines.count(QStringLiteral("TOTAL:     500.00")), 2) << joined(lines).toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("PAN:   ************0002")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("Cash Withdrawal No. :  W7")));
}

} // namespace
