// The fault sweep over the loyalty redeem at the tender and the save-your-change load: each
// batch they commit (the request's record with the sale's number, the payment row with the
// record's closing, the load's keeping) failed at its COMMIT, after it landed and before.
// Judged by what the platform kept, the rows the sale holds, the records left and what the
// cashier was told.
#include "core/InFlight.h"
#include "support/CommitSweep.h"
#include "wallets/RedemptionTestEnv.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/screens/WQM003TC.h"
#include "wallets/loyalty/screens/WQM003TD.h"
#include "wallets/screens/WalletTenderScreens.h"

#include <QLineEdit>

using namespace till;
using namespace till::test;

namespace {

class LoyaltySweep : public RedemptionTest, public ::testing::WithParamInterface<CommitSweep::Means> {
protected:
    void SetUp() override
    {
        RedemptionTest::SetUp();
        if (HasFatalFailure())
            return;
        TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
        loy.LoyaltySys211 = platform.baseUrl();
        loy.LoyaltySys212 = QStringLiteral("till-user");
        loy.LoyaltySys213 = kLoyaltyPassword;
        loy.LoyaltySys214 = QStringLiteral("POS");
        loy.CardholderNumber() = kCard;
        loy.CardholderName() = holder.name;
        loy.TotalAvailableBalance() = 100;
        loy.AllowLoadFunds() = QStringLiteral("Yes");
    }
    void newSale()
    {
        SqlBatch clear;
        clear.add(QStringLiteral("DELETE FROM TempPayments"), {});
        clear.add(QStringLiteral("DELETE FROM SysInFlightRequests"), {});
        ASSERT_TRUE(tData().til_ExecSQL(clear, false)) << Glob().LastErrorText.toStdString();
        sfg_ClearDialogLog();
    }
    int sent(const char* path) { return int(platform.requestsTo(QLatin1String(path)).size()); }
    bool told(const QString& words)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(words, Qt::CaseInsensitive))
                return true;
        return false;
    }
    int vcRows() { return redeemRecIds().size(); }
};

TEST_P(LoyaltySweep, WhatThePlatformRedeemedIsWhatTheSaleHolds)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    int redeemsBefore = 0, reversalsBefore = 0;
    double totalRedeemed = 0;
    const auto prepare = [&] {
        newSale();
        // The sale's first redeem draws its number with the record.
        CurrentDocument().Loyalty.LoyaltyDocNo().clear();
        redeemsBefore = sent("transaction/redeem");
        reversalsBefore = sent("transaction/redeem-reverse");
    };
    const auto flow = [&] {
        TfrmWQM003TD screen;
        screen.setAmounts(100, 0, 100);
        on<TfrmWQM003TD>("frmWQM003TD", [this](TfrmWQM003TD& f) {
            f.edInfRedeem->setText(QStringLiteral("40.00"));
            dialogs.answerNext(true);
            f.btnRedeemNowClick();
            f.btnProceedClick();
        });
        ui::execModal(screen);
        totalRedeemed = screen.xTotalRedeemed;
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int redeemed = sent("transaction/redeem") - redeemsBefore;
        const int reversed = sent("transaction/redeem-reverse") - reversalsBefore;
        const int held = vcRows();
        EXPECT_LE(held, 1) << "one redeem, one row";
        EXPECT_LE(redeemed, 1) << "sent once";
        EXPECT_EQ(redeemed - reversed, held) << "kept at the platform exactly when the sale holds its row";
        EXPECT_DOUBLE_EQ(totalRedeemed, 40.0 * held);
        EXPECT_EQ(approvedRedeems(), held) << "the row's record stays with it until the sale is stored";
        // A request that never left may keep its record (the settler sends nothing for it); one
        // that left and is settled leaves nothing open.
        if (redeemed > 0) {
            EXPECT_EQ(openInFlight(), 0);
        }
        if (held == 1) {
            EXPECT_FALSE(told(QStringLiteral("reversed"))) << "a redeem the sale holds was called reversed";
        }
        if (redeemed == 1 && held == 0) {
            EXPECT_TRUE(told(QStringLiteral("reversed"))) << "an undone redeem not told";
        }
    };
    // The record with the sale's number, the row with the record's closing.
    EXPECT_GE(sweepFlow(sweep, prepare, flow, judge), 2);
}

TEST_P(LoyaltySweep, ALoadThePlatformTookIsSavedAndKeptOnRecord)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    int loadsBefore = 0;
    TSaveChangeAnswer answer;
    const auto prepare = [&] {
        newSale();
        CurrentDocument().Loyalty.LoyaltyDocNo().clear();
        CurrentDocument().Loyalty.SaveYourChangeAmount() = 0;
        CurrentDocument().Loyalty.SaveYourChangeThreshold() = 10;
        loadsBefore = sent("transaction/load-funds");
    };
    const auto flow = [&] {
        on<TfrmWQM003TC>("frmWQM003TC", [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
        answer = swl_TenderScreens().SaveYourChange(7.40, 10);
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int loaded = sent("transaction/load-funds") - loadsBefore;
        EXPECT_LE(loaded, 1) << "loaded once";
        // Loaded, the change is saved, never handed out as cash too; not loaded, nothing is saved.
        EXPECT_DOUBLE_EQ(answer.SaveYourChangeAmount, 7.40 * loaded);
        EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.SaveYourChangeAmount(), 7.40 * loaded);
        // The load stays on record, under the sale's number, until the sale holding it is stored.
        const QStringList records = column(QStringLiteral("SELECT TranType || ' ' || TransactionID || ' ' || "
                                                          "CAST(Amount AS VARCHAR(20)) FROM SysInFlightRequests"));
        if (loaded == 1) {
            ASSERT_EQ(records.size(), 1) << records.join(QStringLiteral("; ")).toStdString();
            EXPECT_TRUE(records[0].startsWith(QStringLiteral("S ") + CurrentDocument().Loyalty.LoyaltyDocNo() +
                                              QLatin1Char(' ')))
                << records[0].toStdString();
        }
    };
    // The record with the sale's number, its keeping once loaded.
    EXPECT_GE(sweepFlow(sweep, prepare, flow, judge), 2);
}

INSTANTIATE_TEST_SUITE_P(Means, LoyaltySweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

} // namespace
