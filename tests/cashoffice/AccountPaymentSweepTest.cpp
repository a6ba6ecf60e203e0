// The fault sweep over an account payment: the customer's cash tendered, then every batch the
// store commits failed at its COMMIT, after it landed and before. Judged by the stored payment,
// the till's cash and what the store answered: stored exactly when it is.
#include "CashOfficeTestEnv.h"
#include "cashoffice/AccountPayments.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/UnsettledCommit.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/SysTempFiles.h"
#include "support/CommitSweep.h"

using namespace till;
using namespace till::test;

namespace {

class AccountPaymentSweep : public CashOfficeTest, public ::testing::WithParamInterface<CommitSweep::Means> {
protected:
    void SetUp() override
    {
        CashOfficeTest::SetUp();
        if (HasFatalFailure())
            return;
        Glob().DebtorBranch = QStringLiteral("001");
        Glob().SessionPeriod = 202605;
        Glob().SessionSalesRepCode = QStringLiteral("R1");
        openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = 0"));
    }
    void TearDown() override
    {
        sfg_ForgetUnsettledCommit();
        CashOfficeTest::TearDown();
    }
    // R250 cash tendered on BUILD01: the working header and its payment row.
    void tender()
    {
        sap_PrepareNewPayment();
        bool found = false;
        ASSERT_TRUE(su_ReadDebMst(QStringLiteral("BUILD01"), found));
        ASSERT_TRUE(found);
        su_ReadDebMstFields();
        QString temp;
        ASSERT_TRUE(sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), temp));
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TempDocNo = h.DocNo = temp;
        sap_FillPaymentHeader(QStringLiteral("EFT May"), 250);
        h.Cash = 250;
        h.Tendered = 250;
        st_Clear_Payment();
        TDocPaymentGroup& p = CurrentDocument().Payment;
        p.PayCode = QStringLiteral("CA");
        p.LineNo = 1;
        p.Amount = 250;
        ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
        st_Clear_Payment();
        ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
    }
    int payments() { return rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = ?"), {kPaymentTxTp}); }
};

TEST_P(AccountPaymentSweep, AStoredPaymentIsSaidStoredAndTheTillHoldsItsCashOnce)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    int before = 0;
    double cash = 0;
    PaymentStore answer = PaymentStore::NotStored;
    const auto prepare = [&] {
        tender();
        before = payments();
        cash = till(QStringLiteral("Cash")).toDouble();
    };
    const auto flow = [&] {
        QString docNo, reason;
        answer = sap_StorePayment(docNo, reason);
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int stored = payments() - before;
        EXPECT_TRUE(stored == 0 || stored == 1) << stored;
        EXPECT_EQ(answer == PaymentStore::Stored, stored == 1) << "said stored exactly when it is";
        EXPECT_DOUBLE_EQ(till(QStringLiteral("Cash")).toDouble(), cash + 250.0 * stored);
        // Not stored, its working rows are still there to store it again; stored, they went.
        EXPECT_EQ(count(QStringLiteral("TempHeader")), stored == 1 ? 0 : 1);
    };
    sweepFlow(sweep, prepare, flow, judge);
}

INSTANTIATE_TEST_SUITE_P(Means, AccountPaymentSweep,
                         ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

} // namespace
