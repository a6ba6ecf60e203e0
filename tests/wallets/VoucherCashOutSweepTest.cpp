// The fault sweep over a returns voucher's cash-out posting: each batch failed at its COMMIT,
// after it landed and before; the cashier presses Cash Voucher again unless the till said the
// outcome is not known. Judged by the posting, the voucher's state and the till's cash.
#include "VoucherTestEnv.h"
#include "support/CommitSweep.h"
#include "wallets/vouchers/CashVoucher.h"

using namespace till;
using namespace till::test;

namespace {

class VoucherCashOutSweep : public VoucherTest, public ::testing::WithParamInterface<CommitSweep::Means> {};

TEST_P(VoucherCashOutSweep, AVoucherIsCashedOnceAndTheDrawerGivesItsAmountOnce)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    QString voucher;
    double cash = 0;
    bool cashed = false;
    const auto prepare = [&] {
        voucher = storeCashReturn(10); // 11.50
        cash = tillColumn("Cash");
    };
    const auto flow = [&] {
        scv().scv_VoucherNo = voucher;
        cashed = scv_CashVoucher();
        if (!cashed && !scv().scv_OutcomeUnknown) {
            sweep.disarm();
            scv().scv_VoucherNo = voucher;
            cashed = scv_CashVoucher();
        }
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(cashed) << scv().scv_ErrorText.toStdString();
        EXPECT_EQ(
            column(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSVCS' AND DocNo = ?"), {voucher})
                .value(0)
                .toInt(),
            1);
        EXPECT_EQ(column(QStringLiteral("SELECT Status FROM POSVouchers WHERE VoucherNo = ?"), {voucher}),
                  QStringList{QStringLiteral("P")});
        EXPECT_DOUBLE_EQ(tillColumn("Cash"), cash - 11.50);
    };
    sweepFlow(sweep, prepare, flow, judge);
}

INSTANTIATE_TEST_SUITE_P(Means, VoucherCashOutSweep,
                         ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

} // namespace
