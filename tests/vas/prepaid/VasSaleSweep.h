#pragma once
// The sweep over a value-added-service sale's batches, shared by the prepaid sales and the
// bills: each run judged by the switch's own requests, the stored sale, the ledger and what
// the cashier was told.
#include "core/UnsettledCommit.h"
#include "support/CommitSweep.h"
#include "vas/prepaid/SaleFlowTestEnv.h"

#include <functional>

namespace till::test {

class VasSaleSweepTest : public VasSaleTest, public ::testing::WithParamInterface<CommitSweep::Means> {
protected:
    void TearDown() override
    {
        sfg_ForgetUnsettledCommit();
        VasSaleTest::TearDown();
    }
    static bool told(const QString& words) { return dialogText().contains(words); }

    // `make` builds the run's flow (its switch answers queued); `tender` is what the ledger and
    // the hand-back name. The cashier confirms a sale the switch sold and the till could not
    // store, as the screen asks.
    void sweepSale(const std::function<TVasSaleFlow&()>& make, const QString& tender)
    {
        CommitSweep sweep(tData(), GetParam());
        QString error;
        ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
        int stored = 0, tendered = 0;
        qsizetype sold = 0;
        TVasSaleFlow* f = nullptr;
        bool done = false;
        const auto prepare = [&] {
            f = &make();
            stored = count(QStringLiteral("DOCHeader"));
            tendered = tenders;
            sold = fake.requests.size();
            // What the last run left listed is the last sale's.
            SqlBatch clear;
            clear.add(QStringLiteral("DELETE FROM SysInFlightRequests"), {});
            ASSERT_TRUE(tData().til_ExecSQL(clear, false)) << Glob().LastErrorText;
            sfg_ClearDialogLog();
        };
        const auto flow = [&] {
            done = f->RunSale();
            if (!done && f->stage() == TVasSaleStage::Sold) {
                sweep.disarm();
                done = f->Confirm();
            }
        };
        const auto judge = [&](const std::string& run) {
            SCOPED_TRACE(run);
            const int sent = int(fake.requests.size() - sold);
            const int kept = count(QStringLiteral("DOCHeader")) - stored;
            EXPECT_LE(sent, 1) << "sold once at the switch";
            EXPECT_LE(tenders - tendered, 1) << "tendered once";
            EXPECT_LE(kept, sent) << "stored without a sale at the switch";
            EXPECT_EQ(done, kept == 1) << dialogText();
            if (run.rfind("unfaulted", 0) == 0) {
                EXPECT_EQ(kept, 1) << "unfaulted, the sale is sold and stored " << dialogText();
            }
            const QList<TVasLedgerRow> rows = ledger();
            if (kept == 1) {
                EXPECT_TRUE(rows.isEmpty()) << "a stored sale leaves no row";
                EXPECT_FALSE(told(QStringLiteral("NOT completed")) || told(QStringLiteral("NOT stored")))
                    << dialogText();
            } else if (sent == 1) {
                // Sold and surely not stored: given up, the switch's sale stays listed with its
                // references for a supervisor, and the cashier is told so.
                ASSERT_EQ(rows.size(), 1);
                EXPECT_EQ(rows[0].Status, kVasLedgerConfirmed);
                EXPECT_FALSE(rows[0].References.isEmpty());
                EXPECT_EQ(rows[0].TenderText, tender);
                EXPECT_TRUE(told(QStringLiteral("it stays listed with its references"))) << dialogText();
            } else {
                // Refused before anything left: said, and a tender taken is handed back, its row
                // naming it; no request row says it might have been sold.
                EXPECT_FALSE(sfg_DialogLog().isEmpty()) << "a sale refused in silence";
                for (const TVasLedgerRow& r : rows)
                    EXPECT_EQ(r.Status, kVasLedgerTendered) << r.Event << " " << r.Message;
                if (tenders - tendered == 1) {
                    EXPECT_TRUE(told(kVasNotCompleted.arg(tender))) << dialogText();
                } else {
                    EXPECT_TRUE(rows.isEmpty());
                }
            }
            TUnsettledCommit left;
            EXPECT_FALSE(sfg_ReadUnsettledCommit(left));
        };
        // The numbers, the working document, the tender, the request's row, the line's answer,
        // the completion at the least.
        EXPECT_GE(sweepFlow(sweep, prepare, flow, judge), 6);
    }
};

inline std::string sweepMeansName(const ::testing::TestParamInfo<CommitSweep::Means>& info)
{
    return info.param == CommitSweep::Means::Seam ? "Seam" : "Real";
}

} // namespace till::test
