/*
 * Checks what cashing a returns voucher stores and prints. Postings go through scv_CashVoucher,
 * with the shared scv() unit carrying the voucher number in and the amount and error text out; the
 * tests then read the documents, the voucher row, the trigger rows and the till's columns back
 * from the database. The slip is printed by a separate call that reads the voucher row, so it is
 * tested with and without a posting before it. The last two tests need no database: they check how
 * the recycler's stock is read and how a shortfall is worked out from it.
 */
#include "core/CashGuardLink.h"
#include "print/SysSlip.h"
#include "support/RefusedWrites.h"
#include "support/ScriptedRecycler.h"
#include "wallets/VoucherTestEnv.h"
#include "wallets/vouchers/CashVoucherSlip.h"
#include "wallets/vouchers/VoucherRegister.h"
#include "wallets/vouchers/screens/WQM050T.h"

#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// ---- the posting ----

class CashOutPosting : public VoucherTest {
protected:
    // callerAmount is put into the unit before the posting so that a test can show it is not used;
    // the result and error text are left in scv() for the caller to read.
    bool cashOut(const QString& voucherNo, double callerAmount = 0)
    {
        scv().scv_VoucherNo = voucherNo;
        scv().scv_Amount = callerAmount;
        return scv_CashVoucher();
    }
};

TEST_F(CashOutPosting, StoresTheDocumentMovesTheTillAndMarksTheVoucher)
{
    // Ten empties at 1.15 each make the 11.50 that the checks below look for.
    const QString voucher = storeCashReturn(10); // 11.50
    const double cash = tillColumn("Cash"), vouchers = tillColumn("Vouchers");
    // 99.99 differs from the voucher's 11.50 on purpose: a posting that trusted the caller's
    // figure would fail the next check.
    ASSERT_TRUE(cashOut(voucher, 99.99)) << scv().scv_ErrorText.toStdString();
    EXPECT_DOUBLE_EQ(scv().scv_Amount, 11.50) << "the amount comes from the voucher row";

    // One next() must succeed and the one after the checks must fail, which proves a single
    // document was stored.
    TillQuery h(QStringLiteral("SELECT * FROM DOCHeader WHERE TxTp = 'POSVCS'"), {}, db());
    ASSERT_TRUE(h.open());
    ASSERT_TRUE(h.next());
    // The cash-out document takes the voucher's own number, so a second cash-out of the same
    // voucher collides with it.
    EXPECT_EQ(h.str(QStringLiteral("DocNo")), voucher);
    // The three amounts are equal: the cash-out carries no split between exclusive and inclusive.
    for (const char* c : {"Cash", "TotalExcl", "TotalIncl"})
        EXPECT_DOUBLE_EQ(h.toDbl(QLatin1String(c)), 11.50) << c;
    EXPECT_EQ(h.str(QStringLiteral("Details")), kCashOutDetails);
    EXPECT_EQ(h.str(QStringLiteral("Account")), QStringLiteral("CASH"));
    EXPECT_EQ(h.str(QStringLiteral("Name")), QStringLiteral("Cash Sales"));
    EXPECT_EQ(h.str(QStringLiteral("Status")), QStringLiteral("0"));
    EXPECT_EQ(h.str(QStringLiteral("InUse")), QStringLiteral("N"));
    EXPECT_EQ(h.str(QStringLiteral("DTOMacID")), QStringLiteral("TILL-PC"));
    EXPECT_FALSE(h.next());

    TillQuery p(QStringLiteral("SELECT * FROM DOCPayments WHERE TxTp = 'POSVCS'"), {}, db());
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.str(QStringLiteral("PayCode")), QStringLiteral("VC"));
    EXPECT_EQ(p.str(QStringLiteral("Status")), QStringLiteral("P"));
    EXPECT_EQ(p.str(QStringLiteral("VoucherType")), QStringLiteral("R"));
    EXPECT_EQ(p.str(QStringLiteral("VoucherNo")), voucher);
    // The date is a literal, so it holds only while the test environment keeps the till on that
    // day.
    EXPECT_EQ(p.str(QStringLiteral("VouchDate")), QStringLiteral("2026/05/14"));
    EXPECT_DOUBLE_EQ(p.toDbl(QStringLiteral("Amount")), 11.50);
    EXPECT_FALSE(p.next());

    EXPECT_DOUBLE_EQ(tillColumn("Cash"), cash - 11.50);
    EXPECT_DOUBLE_EQ(tillColumn("Vouchers"), vouchers + 11.50);
    // Issuing the voucher had taken the column to -11.50, and the cash-out's +11.50 brings it back
    // to 0.
    EXPECT_DOUBLE_EQ(tillColumn("Vouchers"), 0) << "back where it was before the voucher was issued";
    // The columns are joined into one text: P, Y, POSVCS, the voucher number, till 01 and the
    // date. In SQL a NULL in one of them makes the whole text NULL, so a column left unfilled
    // fails here too.
    EXPECT_EQ(one(QStringLiteral(
                  "SELECT Status || Cashed || PaidTxTp || PaidDocNo || PaidTillNo || PaidDate FROM POSVouchers")),
              QStringLiteral("PYPOSVCS") + voucher + QStringLiteral("012026/05/14"));
    // In this trigger row StockCode carries the date, not an item. Comparing the whole list also
    // proves that there is exactly one such row.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT DocNo || '|' || StockCode || '|' || LinkCode FROM SVRTrig WHERE TxTp = 'POSVCS'")),
              QStringList{voucher + QStringLiteral("|2026/05/14|7")});
}

TEST_F(CashOutPosting, ASecondCashOutIsRefusedAndStoresNothing)
{
    const QString voucher = storeCashReturn(2);
    ASSERT_TRUE(cashOut(voucher));
    // Read after the first cash-out, so the checks below measure only what the refused second one
    // does.
    const double cash = tillColumn("Cash");
    const int triggers = stored("SVRTrig");
    EXPECT_FALSE(cashOut(voucher));
    // The refusal comes from writing the header, whose number is taken, and not from the voucher's
    // status. Only the start of the text is compared; what follows the code 98 is left open.
    EXPECT_TRUE(
        scv().scv_ErrorText.startsWith(QStringLiteral("[scv_Create_DOCHEADER] Error Writing DocHeader : \r98 - ")))
        << scv().scv_ErrorText.toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSVCS'")), 1);
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE TxTp = 'POSVCS'")), 1);
    EXPECT_DOUBLE_EQ(tillColumn("Cash"), cash);
    EXPECT_EQ(stored("SVRTrig"), triggers);
}

// The name becomes the test's suffix; status and cashed are written into the voucher row before
// the cash-out is tried.
struct SpentCase {
    const char* name;
    const char* status;
    const char* cashed;
};

class SpentMeanwhile : public CashOutPosting, public ::testing::WithParamInterface<SpentCase> {};

// No cash-out document exists yet, so the header's number cannot collide as it does in the test
// above: the refusal has to come from the voucher's state, and it must leave neither header nor
// trigger row.
TEST_P(SpentMeanwhile, IsRefusedWithNothingStored)
{
    const QString voucher = storeCashReturn(2);
    // Another till or a tender moved the voucher after the register read it.
    exec(QStringLiteral("UPDATE POSVouchers SET Status = ?, Cashed = ?"),
         {QLatin1String(GetParam().status), QLatin1String(GetParam().cashed)});
    const double cash = tillColumn("Cash");
    EXPECT_FALSE(cashOut(voucher));
    EXPECT_EQ(scv().scv_ErrorText, kVoucherNoLongerUnpaid);
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSVCS'")), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSVCS'")), 0);
    EXPECT_DOUBLE_EQ(tillColumn("Cash"), cash);
}

// Status and Cashed are each enough to refuse: P with N fails on the status alone, U with Y on the
// cashed mark alone.
INSTANTIATE_TEST_SUITE_P(Table, SpentMeanwhile,
                         ::testing::Values(SpentCase{"RedeemedAtATender", "P", "N"},
                                           SpentCase{"CashedElsewhere", "P", "Y"}, SpentCase{"Held", "H", "N"},
                                           SpentCase{"Reversed", "R", "N"}, SpentCase{"UnpaidButCashed", "U", "Y"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CashOutPosting, AnUnknownNumberStoresNothing)
{
    EXPECT_FALSE(cashOut(QStringLiteral("019999999")));
    EXPECT_EQ(scv().scv_ErrorText, QStringLiteral("Voucher No. NOT FOUND: 019999999"));
    // No return was stored in this test, so the whole table must be empty, not just the POSVCS
    // documents.
    EXPECT_EQ(stored("DOCHeader"), 0);
}

// ---- the slip ----

struct SlipCase {
    const char* printerType;
    // The number of characters at which the company name and address lines are cut.
    int width;
    // The width in which the title is centred, smaller than that of the other lines.
    int titleWidth;
};

class CashVoucherSlipBytes : public VoucherTest, public ::testing::WithParamInterface<SlipCase> {};

TEST_P(CashVoucherSlipBytes, AreTheSlipByteForByte)
{
    // The name has 53 characters and is cut at both widths; the first address line has 50, so it
    // is cut at 39 and just fits at 50. The blank address lines, fax and e-mail must print no line
    // at all, while the blank VAT number still prints its label.
    SysGlobals& g = Glob();
    g.PrinterType = QLatin1String(GetParam().printerType);
    g.SessionPrinter = QStringLiteral("SLIPQ");
    g.CompanyDetails.COName = QStringLiteral("Brevant Empties Trading Company (Proprietary) Limited");
    g.CompanyDetails.CORegNo = QStringLiteral("2001/1234/07");
    g.CompanyDetails.COVATNo = QString();
    g.BranchDetails.BRBusAddress1 = QStringLiteral("12 Long Street, Industrial Area, Springfield North");
    g.BranchDetails.BRBusAddress2 = QString();
    g.BranchDetails.BRBusAddress3 = QStringLiteral("Springfield");
    g.BranchDetails.BRBusAddress4 = QString();
    g.BranchDetails.BRTel = QStringLiteral("011 555 0100");
    g.BranchDetails.BRFax = QString();
    g.BranchDetails.BREMail = QString();
    // The till's name is longer than the slip allows: its first 17 characters are expected, at
    // either width.
    exec(QStringLiteral("UPDATE POSTillMaster SET Name = ? WHERE TillNo = '01'"),
         {QStringLiteral("Thandiwe Mokoena-Dlamini X")});
    const QString voucher = storeCashReturn(3);
    // Set directly to see the amount printed with two decimals and no thousands separator. The
    // voucher is not cashed in this test, as printing needs only its row.
    exec(QStringLiteral("UPDATE POSVouchers SET Amount = ?"), {1234.5});
    QString error;
    ASSERT_TRUE(spcv_PrintCashVoucher(voucher, error)) << error.toStdString();
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0].device, QStringLiteral("SLIPQ"));
    EXPECT_TRUE(printer.jobs[0].closed);

    const int w = GetParam().width;
    const auto text = [](const QString& s) { return s.toLatin1() + "\r\n"; };
    const QString title = QStringLiteral("VOUCHER CASHED");
    // The title has 14 characters, so a title width of 20 gives (20 - 14) / 2 = 3 blanks on each
    // side and 24 gives 5.
    const QString pad((GetParam().titleWidth - int(title.size())) / 2, QLatin1Char(' '));
    QByteArray want;
    want += QByteArray("\x1b\x40\x1b\x21\x31", 5);
    want += text(pad + title + pad);
    want += QByteArray("\x1b\x40\x1b\x30\x1b\x45\x01", 7);
    want += text(g.CompanyDetails.COName.left(w));
    want += QByteArray("\x1b\x40", 2);
    want += text(g.BranchDetails.BRBusAddress1.left(w));
    want += text(QStringLiteral("Springfield"));
    want += text(QStringLiteral("Tel : 011 555 0100"));
    want += text(QStringLiteral("Reg No.: 2001/1234/07"));
    want += text(QStringLiteral("VAT No.: "));
    // The ruled lines stay at 39 characters even where the text width is 50.
    want += text(QString(39, QLatin1Char('=')));
    want += text(QStringLiteral("Voucher No...  : ") + voucher);
    want += text(QStringLiteral("Account No...  : CASH"));
    want += text(QStringLiteral("Cash Sales"));
    want += text(QStringLiteral("Reason : Goods Return (Empties)"));
    want += text(QStringLiteral(" "));
    want += text(QStringLiteral("Cashed at Till.: 01/Thandiwe Mokoena-"));
    want += text(QStringLiteral("Date Cashed..  : 2026/05/14  -  09:30:00"));
    want += text(QString(39, QLatin1Char('-')));
    want += QByteArray("\x1b\x21\x31", 3);
    want += text(QStringLiteral("CASH PAID : R 1234.50   "));
    want += QByteArray("\x1b\x40", 2);
    want += text(QString(39, QLatin1Char('-')));
    want += "\r\n\r\n";
    want += text(QStringLiteral("Authorised by.: _______________________"));
    want += "\r\n\r\n";
    want += text(QStringLiteral("Signature.....: _______________________"));
    for (int i = 0; i < 7; ++i)
        want += "\r\n";
    want += QByteArray("\x1b\x50\x01\x1b\x6d", 5);
    want += "\r\n";
    want += QByteArray("\x1b\x70\x31\x1b\x70\x31\x1b\x70\x30\x1b\x70\x30\x1b\x70\x1b\x32\xfa\x0f\x1b\x70\x31", 21);
    EXPECT_EQ(printer.jobs[0].bytes, want);
}

INSTANTIATE_TEST_SUITE_P(Widths, CashVoucherSlipBytes,
                         ::testing::Values(SlipCase{"E", 39, 20}, SlipCase{"i", 50, 24}, SlipCase{"B", 39, 20}));

TEST_F(CashOutPosting, ASlipPrinterThatFailsIsAReasonAndTheCashOutStays)
{
    const QString voucher = storeCashReturn(2);
    // The posting comes first and the slip after it, so a printer failure can no longer undo the
    // cash-out.
    ASSERT_TRUE(cashOut(voucher));
    printer.refuseOpen = QStringLiteral("paper out");
    QString error;
    EXPECT_FALSE(spcv_PrintCashVoucher(voucher, error));
    EXPECT_EQ(error, ss_SlipNotPrinted(QStringLiteral("paper out")));
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSVCS'")), 1);
    // The printer still refuses to open here, yet the reason given is the missing voucher: the
    // lookup's failure is what the caller is told.
    EXPECT_FALSE(spcv_PrintCashVoucher(QStringLiteral("01NOPE"), error));
    EXPECT_EQ(error, QStringLiteral("[SysPrtCashVoucher.spcv_GetVoucherDetails] NO VOUCHER NO \"01NOPE\" FOUND"));
}

TEST(DispensingShortfall, IsGreedyOverTheIndicatorsInWholeCents)
{
    // With one R20, no R10 and two R5 the device reaches 30.00 of 35.00, so 5.00 is short; a third
    // R5 closes the gap. For 35.10 nothing smaller is left to pay the last 0.10. Entries not set
    // here have an empty text and count as none.
    TRecyclerLevels levels;
    levels[1].text = QStringLiteral("1"); // R20
    levels[2].text = QStringLiteral("0"); // R10
    levels[3].text = QStringLiteral("2"); // R5
    EXPECT_DOUBLE_EQ(tender_RecyclerShortfall(35.00, levels), 5.00);
    levels[3].text = QStringLiteral("3");
    EXPECT_DOUBLE_EQ(tender_RecyclerShortfall(35.00, levels), 0);
    levels[8].text = QStringLiteral("x"); // not a number counts as none
    EXPECT_DOUBLE_EQ(tender_RecyclerShortfall(35.10, levels), 0.10);
}

TEST(DispensableLevels, ComeFromTheType3CashOnly)
{
    // Each entry is value in cents, count and level. 2000 with count 4 lands in levels[1] and 50
    // with count 7 in levels[6]; the level 9 is out of range, but its count is still taken.
    TInventoryResponse reply;
    ASSERT_TRUE(gci_ParseInventoryResponse(
        ScriptedRecycler::replyText({{3, {{2000, 4, 2}, {50, 7, 9}}}, {4, {{5000, 9, 4}}}}), reply));
    TRecyclerLevels levels;
    svr_FillDispensableLevels(gci_InventoryElement(reply.document), levels);
    EXPECT_EQ(levels[1].text, QStringLiteral("4"));
    EXPECT_EQ(levels[1].status, 2);
    EXPECT_EQ(levels[6].text, QStringLiteral("7"));
    EXPECT_EQ(levels[6].status, -1) << "a level outside 0 to 4 keeps the colour";
    EXPECT_TRUE(levels[0].text.isEmpty()) << "type 4 is not dispensable here";
}

} // namespace
