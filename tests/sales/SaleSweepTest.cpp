// The fault sweep over a cash sale's completion: MILK and BREAD rung, then FINISH; every batch
// FINISH commits (the tender's acceptance, the completion, the next sale's start) is failed at
// its COMMIT, after it landed and before. The cashier presses FINISH again while the sale is
// still open. Judged by the stored sale, the till's cash and what the cashier was told.
#include "sales/SalesTestEnv.h"
#include "documents/CurrentDocument.h"
#include "sales/SaleFinish.h"
#include "sales/UnsettledSale.h"
#include "support/CapturePrinter.h"
#include "support/CommitSweep.h"
#include "tender/Tender.h"

using namespace till;
using namespace till::test;

namespace {

class SaleSweep : public SalesTest, public ::testing::WithParamInterface<CommitSweep::Means> {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        ASSERT_TRUE(printer.isListening());
        Glob().SessionPrinter = printer.destination();
        Glob().SaleSlipForm = QStringLiteral("SLIP1");
        Glob().SessionCashupNo = 7;
        userParam(20, "Y");
        TSaleFinishHooks hooks;
        hooks.runTender = [] {
            TTender t;
            t.show();
            t.setAmount(TenderField::Cash, 50);
            t.leaveField(TenderField::Cash, true);
            t.accept();
            return TTenderOutcome{t.xReturn, t.xParkSale};
        };
        ssl_SetSaleFinishHooks(hooks);
        ssf_InstallUnsettledSale();
    }
    void TearDown() override
    {
        sfg_SetCommitLookup(kUnsettledSale, {});
        sfg_ForgetUnsettledCommit();
        ssl_SetSaleFinishHooks({});
        m_finish.reset();
        SalesTest::TearDown();
    }
    TSaleFinish& finish()
    {
        if (!m_finish)
            m_finish = std::make_unique<TSaleFinish>(entry());
        return *m_finish;
    }
    int n(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        return column(sql, values).value(0).toInt();
    }
    double tillCash() { return column(QStringLiteral("SELECT Cash FROM POSTillMaster")).value(0).toDouble(); }

    CapturePrinter printer;

private:
    std::unique_ptr<TSaleFinish> m_finish;
};

TEST_P(SaleSweep, EveryBatchOfFinishFailedAtItsCommitStoresTheSaleOnceAndSaysSo)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    QString tempDocNo;
    int sales = 0;
    double cash = 0;
    bool begun = false;
    const auto prepare = [&] {
        // FINISH begins the next sale itself.
        if (!std::exchange(begun, true))
            startSale();
        scan(QStringLiteral("MILK"));
        scan(QStringLiteral("BREAD"));
        tempDocNo = CurrentDocument().Header.TempDocNo;
        sales = n(QStringLiteral("SELECT COUNT(*) FROM DOCHeader"));
        cash = tillCash();
        sfg_ClearDialogLog();
    };
    const auto flow = [&] {
        finish().btnCompleteSaleClick();
        // Still the same open sale: FINISH again, as the screen offers.
        if (CurrentDocument().Header.TempDocNo == tempDocNo &&
            n(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {tempDocNo}) > 0) {
            sweep.disarm();
            finish().btnCompleteSaleClick();
        }
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int stored = n(QStringLiteral("SELECT COUNT(*) FROM DOCHeader")) - sales;
        EXPECT_EQ(stored, 1) << "stored once";
        EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM DOCDetails")), 2 * (sales + stored));
        EXPECT_NEAR(tillCash() - cash, 34.50 * stored, 0.001);
        EXPECT_EQ(n(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {tempDocNo}), 0);
        for (const ShownDialog& d : sfg_DialogLog())
            EXPECT_FALSE(d.message.contains(QStringLiteral("nothing of it was saved")))
                << "a sale that is stored was called unsaved";
        TUnsettledCommit kept;
        EXPECT_FALSE(sfg_ReadUnsettledCommit(kept));
    };
    sweepFlow(sweep, prepare, flow, judge);
}

INSTANTIATE_TEST_SUITE_P(Means, SaleSweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

} // namespace
