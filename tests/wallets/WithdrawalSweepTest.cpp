// The fault sweep over the Celbux cash withdrawal: each batch the withdrawal commits is
// failed at its COMMIT, once after it landed and once before, and every run is judged by what
// the till stored, what Celbux itself holds and what the cashier was told to do with the cash.
#include "CelbuxTillTestEnv.h"
#include "core/InFlight.h"
#include "core/UnsettledCommit.h"
#include "support/CommitSweep.h"
#include "support/FailingDiskVfs.h"
#include "wallets/wallet/CelbuxWithdrawal.h"
#include "wallets/wallet/screens/WQM151TA.h"

#include <QLineEdit>
#include <QPushButton>

using namespace till;
using namespace till::test;

namespace {

class WithdrawalFlow : public CelbuxTillTest {
protected:
    void SetUp() override
    {
        CelbuxTillTest::SetUp();
        if (HasFatalFailure())
            return;
        onScreen = [this](QDialog& d) {
            if (auto* w = qobject_cast<TfrmWQM151TA*>(&d); w && drive)
                drive(*w);
        };
    }
    void TearDown() override
    {
        sfg_ForgetUnsettledCommit();
        CelbuxTillTest::TearDown();
    }

    // One withdrawal of R150 through the screen, then the screen opened again (it settles
    // what the first left).
    void withdrawThenLookAgain(CommitSweep& sweep, int voucher)
    {
        drive = [this, voucher](TfrmWQM151TA& w) {
            w.edVoucherNo->setText(QString::number(voucher));
            w.edAmount->setText(QStringLiteral("150.00"));
            dialogs.answerNext(true);
            w.btnWithdraw->click();
        };
        {
            TfrmWQM151TA w;
            ui::execModal(w);
        }
        sweep.disarm();
        drive = nullptr;
        TfrmWQM151TA next;
        ui::execModal(next);
    }

    struct Books {
        int documents = 0;
        double cash = 0;
        qint64 withdrawnCents = 0;
    };
    Books books()
    {
        return {rows("DOCHeader", "POSWLW"), till("Cash"), service.standingCents(QStringLiteral("withdraw"))};
    }
    static bool told(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }

    // Nothing doubled or lost: what Celbux took is what the till booked and took from the
    // drawer, and the cashier was told to pay out exactly when it was booked.
    void judge(const Books& before, const char* run)
    {
        SCOPED_TRACE(run);
        const Books after = books();
        const int booked = after.documents - before.documents;
        EXPECT_TRUE(booked == 0 || booked == 1) << booked;
        EXPECT_EQ(after.withdrawnCents - before.withdrawnCents, qint64(booked) * 15000);
        EXPECT_DOUBLE_EQ(after.cash, before.cash - 150.0 * booked);
        EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
        const bool toldToPay =
            told(QStringLiteral("successfully completed")) || told(QStringLiteral("Pay out the cash now"));
        EXPECT_EQ(toldToPay, booked == 1);
        if (booked == 1) {
            EXPECT_FALSE(told(QStringLiteral("could not be recorded"))) << "a stored withdrawal was called unrecorded";
        }
        TUnsettledCommit kept;
        EXPECT_FALSE(sfg_ReadUnsettledCommit(kept)) << "left unsettled: " << kept.Kind.toStdString();
    }

    std::function<void(TfrmWQM151TA&)> drive;
};

class WithdrawalSweep : public WithdrawalFlow, public ::testing::WithParamInterface<CommitSweep::Means> {};

TEST_P(WithdrawalSweep, EveryBatchFailedAtItsCommitLeavesTheBooksAndTheCashierRight)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    int voucher = 40001;

    sweep.count();
    Books before = books();
    sfg_ClearDialogLog();
    withdrawThenLookAgain(sweep, voucher++);
    judge(before, "unfaulted");
    ASSERT_EQ(rows("DOCHeader", "POSWLW"), 1) << "the unfaulted withdrawal is booked";
    sweep.count();
    drive = [&](TfrmWQM151TA& w) {
        w.edVoucherNo->setText(QString::number(voucher));
        w.edAmount->setText(QStringLiteral("150.00"));
        dialogs.answerNext(true);
        w.btnWithdraw->click();
    };
    {
        TfrmWQM151TA w;
        ui::execModal(w);
    }
    ++voucher;
    const int batches = sweep.batches();
    ASSERT_GE(batches, 3) << "the in-flight record, the confirmation's mark and the record";

    for (int batch = 1; batch <= batches; ++batch)
        for (const bool landed : {true, false}) {
            const std::string run = "batch " + std::to_string(batch) + ", " + CommitSweep::name(landed);
            before = books();
            sfg_ClearDialogLog();
            sweep.arm(batch, landed);
            withdrawThenLookAgain(sweep, voucher++);
            EXPECT_TRUE(sweep.fired()) << run;
            judge(before, run.c_str());
        }
}

INSTANTIATE_TEST_SUITE_P(Means, WithdrawalSweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

// The record's outcome cannot be read back (the file cannot be opened again, the server cannot
// be reached): nothing is paid or reversed on a guess, and the next screen settles it.
class UnknownWithdrawal : public WithdrawalFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(UnknownWithdrawal, PaysAndReversesNothingUntilTheNextScreenReadsTheMark)
{
    const bool landed = GetParam();
    CommitSweep sweep(tData(), CommitSweep::Means::Real);
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    const Books before = books();
    sweep.armWhere(QStringLiteral("INSERT INTO DOCHeader"), landed);
    sweep.setReachable(false);
    drive = [this](TfrmWQM151TA& w) {
        w.edVoucherNo->setText(QStringLiteral("40999"));
        w.edAmount->setText(QStringLiteral("150.00"));
        dialogs.answerNext(true);
        w.btnWithdraw->click();
    };
    {
        TfrmWQM151TA w;
        ui::execModal(w);
        ASSERT_NE(w.withdrawal, nullptr);
        EXPECT_TRUE(w.withdrawal->outcomeUnknown);
        EXPECT_FALSE(w.withdrawal->reversed);
    }
    ASSERT_TRUE(sweep.fired());
    EXPECT_TRUE(told(QStringLiteral("Do NOT pay out any cash yet")));
    EXPECT_FALSE(told(QStringLiteral("successfully completed")));
    EXPECT_FALSE(told(QStringLiteral("reversed at Celbux")));
    EXPECT_FALSE(service.paths().contains(QStringLiteral("reverse")));
    TUnsettledCommit kept;
    ASSERT_TRUE(sfg_ReadUnsettledCommit(kept));
    EXPECT_EQ(kept.Kind, kUnsettledCelbuxWithdrawal);

    // The database answers again: the next screen pays out or reverses, from the mark.
    sweep.disarm();
    sweep.setReachable(true);
    sfg_ClearDialogLog();
    drive = nullptr;
    {
        TfrmWQM151TA next;
        ui::execModal(next);
    }
    judge(before, landed ? "landed" : "not landed");
    EXPECT_EQ(rows("DOCHeader", "POSWLW"), landed ? 1 : 0);
    if (!landed) {
        EXPECT_TRUE(told(QStringLiteral("was not recorded")));
        EXPECT_TRUE(service.paths().contains(QStringLiteral("reverse")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownWithdrawal, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Landed" : "NotLanded"; });

} // namespace
