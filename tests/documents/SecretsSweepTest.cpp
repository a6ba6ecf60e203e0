/*
 * Checks that a PIN, token or voucher number bound into a failing write stays out of the error
 * file, the run log, the error text and the dialogs. Each case pairs a table with a writer; the
 * parameterised test makes the table refuse writes, runs the writer and searches all that the
 * failure left behind. The fixture opens a document and clears the file, log and dialogs
 * beforehand, so that older output does not decide the result. A last test runs a batch that
 * succeeds and shows that the real value is still stored.
 */
#include "core/Clock.h"
#include "core/SysDialogs.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "documents/vtPOSVouchers.h"
#include "support/RefusedWrites.h"
#include "support/TillTestEnv.h"

#include <QDir>
#include <QFile>
#include <functional>

#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// What a failed batch leaves behind: its file, the run log and the error it shows.
QString everythingAFailedBatchWrites()
{
    QString all;
    QFile file(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
    // A missing file adds nothing here; the test checks for its existence separately.
    if (file.open(QIODevice::ReadOnly))
        all += QString::fromUtf8(file.readAll());
    all += Glob().AppLogLines.join(QLatin1Char('\n')) + Glob().LastErrorText;
    // A dialog's logged message can differ from the one it shows, so both are searched.
    for (const ShownDialog& d : sfg_DialogLog())
        all += d.message + d.logMessage;
    return all;
}

// The writer runs inside the test, after SetUp has opened the document, and so it can fill in the
// fields it needs. It returns the result of the write, where false is the expected failure.
struct SecretCase {
    // Becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits or underscores.
    const char* name;
    const char* table; // refuses the write
    const char* secret; // never in what the failure writes
    std::function<bool()> write; // the writer, with the secret in the open document
};

// None of these values occurs in the document that SetUp opens, so finding one in the output means
// that the bound value itself got through.
const char* const kPin = "1234567890123456789";
const char* const kToken = "56781234901256783412";
const char* const kVoucher = "SV-88120457";

class SecretsOfAFailedBatch : public TillDbTest, public ::testing::WithParamInterface<SecretCase> {
protected:
    // Must not call GetParam(), because the last test uses this fixture through TEST_F, where
    // there is no parameter.
    void SetUp() override
    {
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = g.DebtorBranch = g.StockBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("03");
        g.SessionUserCode = QStringLiteral("CASHIER1");
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30, 15)));
        st_Clear_Header();
        st_Clear_Detail();
        st_Clear_Payment();
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSCSH");
        h.DrCr = QStringLiteral("D");
        h.TillNo = QStringLiteral("03");
        h.TempDocNo = h.DocNo = QStringLiteral("0300000042");
        h.TranDate = QStringLiteral("2026/05/14");
        h.Account = QStringLiteral("CASH");
        // A file left by an earlier case would satisfy the check that this failure wrote one, and
        // old log lines or dialogs could supply the mask the test looks for.
        QFile::remove(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
        Glob().AppLogLines.clear();
        sfg_ClearDialogLog();
    }
    void TearDown() override
    {
        // The clock is shared between tests, so the fixed 2026 time is taken out again before the
        // next one runs.
        Clock::setFixed(QDateTime());
        TillDbTest::TearDown();
    }
};

TEST_P(SecretsOfAFailedBatch, AreMaskedInEverythingTheFailureWrites)
{
    const SecretCase& c = GetParam();
    // Both kinds of write are refused because the cases include writers that add a row and writers
    // that change one. The block lasts as long as this object, which is to the end of the test.
    RefusedWrites refused(db(), QString::fromLatin1(c.table), RefusedWrites::Insert | RefusedWrites::Update);
    // Without an active block a writer could succeed, and the checks below would say nothing about
    // a failed batch.
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    EXPECT_FALSE(c.write());
    const QString written = everythingAFailedBatchWrites();
    EXPECT_TRUE(QFile::exists(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt")));
    // The absence of the secret alone would also hold if the statement were never written out. The
    // quoted mask shows that the value's place was reported and covered.
    EXPECT_TRUE(written.contains(QStringLiteral("'****'"))) << written.toStdString();
    EXPECT_FALSE(written.contains(QString::fromLatin1(c.secret))) << written.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, SecretsOfAFailedBatch,
                         ::testing::Values(SecretCase{"AVoucherLinesPin", "TempDetails", kPin,
                                                      [] {
                                                          TDocLineGroup& l = CurrentDocument().Line;
                                                          l.StockCode = QStringLiteral("VOUCHER");
                                                          l.Quantity = 1;
                                                          l.Text1 = QStringLiteral("SER-0001");
                                                          // The PIN goes in Text2 beside an ordinary serial
                                                          // number in Text1; only the PIN is searched for.
                                                          l.Text2 = QString::fromLatin1(kPin);
                                                          return st_Write_Detail();
                                                      }},
                                           SecretCase{"AnElectricityHeadersTokens", "TempHeader", kToken,
                                                      [] {
                                                          // The token cases use DeliveryAddress1, 2 and 3 in
                                                          // turn, so each of these fields has to be masked,
                                                          // not just the first.
                                                          CurrentDocument().Header.DeliveryAddress1 =
                                                              QString::fromLatin1(kToken);
                                                          return st_Write_Header();
                                                      }},
                                           SecretCase{"TheTokensInTheTotalsWrite", "TempHeader", kToken,
                                                      [] {
                                                          CurrentDocument().Header.DeliveryAddress2 =
                                                              QString::fromLatin1(kToken);
                                                          return st_UpdateHeaderTotals();
                                                      }},
                                           SecretCase{"TheTokensInTheFoldedOpening", "TempHeader", kToken,
                                                      [] {
                                                          CurrentDocument().Header.DeliveryAddress3 =
                                                              QString::fromLatin1(kToken);
                                                          SqlBatch batch;
                                                          // The header and its totals go into one batch that
                                                          // runs once. If building it failed, the result would
                                                          // be false as well, but no batch would have run to
                                                          // write the error file that the test requires.
                                                          return st_Write_Header(batch) && st_AddHeaderTotals(batch) &&
                                                                 tData().til_ExecSQL(batch, true);
                                                      }},
                                           SecretCase{"ARedeemedVouchersNumber", "TempPayments", kVoucher,
                                                      [] {
                                                          TDocPaymentGroup& p = CurrentDocument().Payment;
                                                          p.PayCode = QStringLiteral("VC");
                                                          p.Amount = 50;
                                                          // The number is bound in a payment row here, while
                                                          // the two cases below bind it in statements on
                                                          // POSVouchers.
                                                          p.VoucherNo = QString::fromLatin1(kVoucher);
                                                          return st_Write_Payment();
                                                      }},
                                           SecretCase{"AStoreVoucherIssued", "POSVouchers", kVoucher,
                                                      [] {
                                                          TPOSVouchers v;
                                                          v.Prepare();
                                                          v.set(VoucherCol::CO, QStringLiteral("01"));
                                                          v.set(VoucherCol::VoucherBranch, QStringLiteral("001"));
                                                          v.set(VoucherCol::VoucherNo, QString::fromLatin1(kVoucher));
                                                          v.set(VoucherCol::VoucherType, QStringLiteral("R"));
                                                          v.set(VoucherCol::DateCreated, QStringLiteral("2026/05/14"));
                                                          v.set(VoucherCol::Amount, 50.0);
                                                          v.set(VoucherCol::VoucherTxTp, QStringLiteral("POSRTV"));
                                                          v.set(VoucherCol::DTODate, QStringLiteral("2026/05/14"));
                                                          v.set(VoucherCol::DTOTime, QStringLiteral("09:30:15"));
                                                          v.set(VoucherCol::DTOUser, QStringLiteral("CASHIER1"));
                                                          v.set(VoucherCol::DTOMacID, QStringLiteral("TILL3"));
                                                          // Returns true on purpose: the test expects false,
                                                          // so a statement that could not be generated fails
                                                          // the case instead of passing for a refused write.
                                                          if (v.GenerateSQL() != QLatin1String("0"))
                                                              return true;
                                                          SqlBatch batch;
                                                          batch.add(v.zReturnSQL);
                                                          return tData().til_ExecSQL(batch, true);
                                                      }},
                                           SecretCase{"AVoucherPaidByItsNumber", "POSVouchers", kVoucher,
                                                      [] {
                                                          // No such voucher is unpaid: the row guard fails the batch, its reason naming the voucher.
                                                          SqlBatch batch;
                                                          // No voucher is inserted beforehand, so there is no
                                                          // row for this statement to match.
                                                          scd_AddVoucherPaid(QString::fromLatin1(kVoucher),
                                                                             QStringLiteral("POSCSH"),
                                                                             QStringLiteral("0300000042"), batch);
                                                          return tData().til_ExecSQL(batch, true);
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tokens bound as secret cost the opening no statement: the header's totals still fold
// into its insert.
TEST_F(SecretsOfAFailedBatch, TokensInTheHeaderStillFoldIntoItsOpening)
{
    // Built only for its size and never run, so it leaves no header row to clash with the second
    // batch. It has to be built before the token is put in the document.
    SqlBatch plain;
    ASSERT_TRUE(st_Write_Header(plain) && st_AddHeaderTotals(plain));
    CurrentDocument().Header.DeliveryAddress1 = QString::fromLatin1(kToken);
    SqlBatch withTokens;
    ASSERT_TRUE(st_Write_Header(withTokens) && st_AddHeaderTotals(withTokens));
    // If a bound secret kept the totals from folding into the insert, they would need a statement
    // of their own and this batch would be longer.
    EXPECT_EQ(withTokens.size(), plain.size());
    EXPECT_TRUE(withTokens.displayText().contains(QStringLiteral("'****'")));
    EXPECT_FALSE(withTokens.displayText().contains(QString::fromLatin1(kToken)));
    ASSERT_TRUE(tData().til_ExecSQL(withTokens, true)) << Glob().LastErrorText.toStdString();
    // The mask belongs to the display text alone; the table receives the full token.
    EXPECT_EQ(column(QStringLiteral("SELECT DeliveryAddress1 FROM TempHeader")),
              QStringList{QString::fromLatin1(kToken)});
}

} // namespace
