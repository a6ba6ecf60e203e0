// The fault sweep over a Celbux payment at the tender: each batch PAY NOW commits (the in-flight
// record, the confirmation's mark, the WL row with its approved record) failed at its COMMIT,
// after it landed and before. Judged by what Celbux kept, the payment rows the sale holds and
// what the tender was answered.
#include "documents/CurrentDocument.h"
#include "support/CommitSweep.h"
#include "wallets/CelbuxTestEnv.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/wallet/screens/WQM006T.h"
#include "wallets/wallet/screens/WQM006TA.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

class PaymentSweep : public CelbuxDbTest, public ::testing::WithParamInterface<CommitSweep::Means> {
protected:
    void SetUp() override
    {
        CelbuxDbTest::SetUp();
        if (HasFatalFailure())
            return;
        onScreen = [this](QDialog& d) {
            if (auto* f = qobject_cast<TfrmWQM006T*>(&d)) {
                QTest::keyClicks(f->edVoucherNo, QStringLiteral("1234"));
                f->btnPayNow->click();
            } else if (auto* r = qobject_cast<TfrmWQM006TA*>(&d)) {
                QTest::keyClicks(r->edVoucherNo, QStringLiteral("1234"));
                r->btnRefundNow->click();
            }
        };
    }
    int rowsHeld()
    {
        return column(QStringLiteral("SELECT COUNT(*) FROM TempPayments WHERE PayCode = 'WL'")).value(0).toInt();
    }
};

TEST_P(PaymentSweep, WhatCelbuxKeepsIsWhatTheSaleHolds)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    qint64 paidBefore = 0;
    TWalletAnswer answer;
    const auto prepare = [&] {
        // A new sale's tender: what the last run left is the last sale's.
        SqlBatch clear;
        clear.add(QStringLiteral("DELETE FROM TempPayments"), {});
        clear.add(QStringLiteral("DELETE FROM SysInFlightRequests"), {});
        ASSERT_TRUE(db().til_ExecSQL(clear, false));
        paidBefore = service.standingCents(QStringLiteral("pay"));
    };
    const auto flow = [&] {
        dialogs.answerNext(true);
        answer = swl_RunCelbuxPayment(QStringLiteral("POSCSH"), 96.37);
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int held = rowsHeld();
        EXPECT_TRUE(held == 0 || held == 1) << held;
        EXPECT_EQ(service.standingCents(QStringLiteral("pay")) - paidBefore, qint64(held) * 9637)
            << "kept at Celbux exactly when held";
        EXPECT_EQ(answer.xReturn == QLatin1String("OK"), held == 1) << answer.xReturn.toStdString();
        // The row's approved record stays with it until the sale is stored; nothing else stays.
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SysInFlightRequests")).value(0).toInt(), held);
    };
    sweepFlow(sweep, prepare, flow, judge);
}

INSTANTIATE_TEST_SUITE_P(Means, PaymentSweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

// The refund of a cash return to a Celbux voucher: the same judge, the money going the other way.
TEST_P(PaymentSweep, WhatCelbuxRefundsIsWhatTheReturnHolds)
{
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSR");
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    qint64 refundedBefore = 0;
    TWalletAnswer answer;
    const auto prepare = [&] {
        SqlBatch clear;
        clear.add(QStringLiteral("DELETE FROM TempPayments"), {});
        clear.add(QStringLiteral("DELETE FROM SysInFlightRequests"), {});
        ASSERT_TRUE(db().til_ExecSQL(clear, false));
        refundedBefore = service.standingCents(QStringLiteral("refund2"));
    };
    const auto flow = [&] {
        dialogs.answerNext(true);
        answer = swl_RunCelbuxRefund(QStringLiteral("POSCSR"), 45.5);
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int held = rowsHeld();
        EXPECT_TRUE(held == 0 || held == 1) << held;
        EXPECT_EQ(service.standingCents(QStringLiteral("refund2")) - refundedBefore, qint64(held) * 4550)
            << "refunded at Celbux exactly when held";
        EXPECT_EQ(answer.xReturn == QLatin1String("OK"), held == 1) << answer.xReturn.toStdString();
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SysInFlightRequests")).value(0).toInt(), held);
    };
    sweepFlow(sweep, prepare, flow, judge);
}

} // namespace
