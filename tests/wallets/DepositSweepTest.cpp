// The fault sweep over the Celbux cash deposit: every batch the deposit commits (the working
// rows, the tender's acceptance, the in-flight record, the confirmation's mark, the record) is
// failed at its COMMIT, after it landed and before. The cashier presses DEPOSIT again while the
// screen asks for it, as the screen says to; each run is judged by what Celbux credited, what
// the till booked and took into the drawer, and what the cashier was told.
#include "CelbuxTillTestEnv.h"
#include "core/UnsettledCommit.h"
#include "support/CommitSweep.h"
#include "tender/screens/WQM003T.h"
#include "wallets/wallet/CelbuxDeposit.h"
#include "wallets/wallet/screens/WQM151TB.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

class DepositSweep : public CelbuxTillTest, public ::testing::WithParamInterface<CommitSweep::Means> {
protected:
    void SetUp() override
    {
        CelbuxTillTest::SetUp();
        if (HasFatalFailure())
            return;
        onScreen = [this](QDialog& d) {
            if (auto* t = qobject_cast<TfrmWQM003T*>(&d)) {
                TAmountEdit* e = t->field(TenderField::Cash);
                e->setFocus();
                e->selectAll();
                QTest::keyClicks(e, QStringLiteral("100.00"));
                QTest::keyClick(e, Qt::Key_Return);
                t->findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
                t->closeTimer()->fire();
            } else if (auto* w = qobject_cast<TfrmWQM151TB*>(&d)) {
                if (!w->edAmount->isReadOnly()) {
                    w->edVoucherNo->setText(QStringLiteral("jane"));
                    w->edAmount->setText(QStringLiteral("100.00"));
                }
                // DEPOSIT while the screen stays for it; a fault meets only the first try.
                for (int i = 0; i < 3 && w->isVisible(); ++i) {
                    dialogs.answerNext(true);
                    w->btnDeposit->click();
                    if (sweep)
                        sweep->disarm();
                }
            }
        };
    }
    void TearDown() override
    {
        sfg_ForgetUnsettledCommit();
        CelbuxTillTest::TearDown();
    }
    void depositOnce()
    {
        TfrmWQM151TB w;
        ui::execModal(w);
    }
    struct Books {
        int documents = 0;
        double cash = 0;
        qint64 creditedCents = 0;
    };
    Books books()
    {
        return {rows("DOCHeader", "POSWLD"), till("Cash"), service.standingCents(QStringLiteral("deposit"))};
    }

    CommitSweep* sweep = nullptr;
};

TEST_P(DepositSweep, EveryBatchFailedAtItsCommitCreditsWhatTheTillBooksAndTakes)
{
    CommitSweep s(tData(), GetParam());
    QString error;
    ASSERT_TRUE(s.attach(error)) << error.toStdString();
    sweep = &s;
    Books before;
    const auto prepare = [&] {
        before = books();
        sfg_ClearDialogLog();
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const Books after = books();
        const int booked = after.documents - before.documents;
        EXPECT_EQ(booked, 1) << "pressed again as the screen asks, the deposit completes once";
        if (booked != 1)
            for (const ShownDialog& d : sfg_DialogLog())
                std::cerr << "  told: " << d.code.toStdString() << " "
                          << d.message.left(300)
                                 .replace(QLatin1Char(0x0d), QLatin1Char(0x20))
                                 .replace(QLatin1Char(0x0a), QLatin1Char(0x20))
                                 .toStdString()
                          << "\n";
        EXPECT_EQ(after.creditedCents - before.creditedCents, qint64(booked) * 10000) << "credited once";
        EXPECT_DOUBLE_EQ(after.cash, before.cash + 100.0 * booked);
        EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
        bool completed = false;
        for (const ShownDialog& d : sfg_DialogLog())
            completed = completed || d.message.contains(QStringLiteral("successfully completed"));
        EXPECT_EQ(completed, booked == 1);
        TUnsettledCommit kept;
        EXPECT_FALSE(sfg_ReadUnsettledCommit(kept)) << kept.Kind.toStdString();
    };
    sweepFlow(
        s, prepare, [&] { depositOnce(); }, judge);
    sweep = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Means, DepositSweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

} // namespace
