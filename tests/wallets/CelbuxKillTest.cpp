// A till killed while a Celbux move's confirmation is out (taken by the service, its commit not
// made at the till): after the restart's next Celbux screen, the service's account and the till
// database agree for every kind of move.
#include "CelbuxTillTestEnv.h"
#include "KilledChild.h"
#include "core/InFlight.h"
#include "documents/SysTempFiles.h"
#include "wallets/wallet/CelbuxDeposit.h"
#include "support/BesideTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

struct KillCase {
    const char* name;
    const char* op; // the child's move
    const char* path; // its path at the service
};

class CelbuxKilledWhileConfirming : public CelbuxTillTest, public ::testing::WithParamInterface<KillCase> {
protected:
    QStringList childArguments(const QString& op, bool hold = false) const
    {
        const SysGlobals& g = Glob();
        QDir().mkpath(programFolder() + QStringLiteral("Temp"));
        return childDatabaseArguments(programFolder()) +
               QStringList{QStringLiteral("temp=") + programFolder() + QStringLiteral("Temp"),
                           QStringLiteral("endpoint=") + service.endpoint(),
                           QStringLiteral("ca=") + g.CardAuthorityFile,
                           QStringLiteral("co=") + g.SessionCO,
                           QStringLiteral("branch=") + g.SessionBranch,
                           QStringLiteral("debtors=") + g.DebtorBranch,
                           QStringLiteral("stock=") + g.StockBranch,
                           QStringLiteral("till=") + g.SessionTillNo,
                           QStringLiteral("cashup=") + QString::number(g.SessionCashupNo),
                           QStringLiteral("account=") + g.DefaultCashAccount,
                           QStringLiteral("amount=42.50"),
                           QStringLiteral("op=") + op,
                           QStringLiteral("hold=") + (hold ? QStringLiteral("1") : QStringLiteral("0"))};
    }
};

TEST_P(CelbuxKilledWhileConfirming, TheServiceAndTheTillAgreeAfterTheRestart)
{
    const KillCase& c = GetParam();
    const QString path = QLatin1String(c.path);
    QProcess child;
    QString statusAtConfirm;
    // The service takes the confirmation; the till dies before it hears the answer.
    service.onRequest = [&](const QString& p, const FakeHttpRequest& r) {
        if (p != QLatin1String("confirm") || !statusAtConfirm.isEmpty())
            return;
        if (QJsonDocument::fromJson(r.body).object().value(QStringLiteral("Amount")).toInt() != -1)
            return;
        statusAtConfirm = column(QStringLiteral("SELECT Status FROM SysInFlightRequests")).value(0);
        child.kill();
        child.waitForFinished(10000);
    };
    ASSERT_TRUE(runUntilKilled(child, till::test::sfgt_BesideTest(QStringLiteral(TILL_CELBUX_MOVE)),
                               childArguments(QLatin1String(c.op))));
    EXPECT_EQ(statusAtConfirm, kInFlightConfirming);
    ASSERT_EQ(service.standing(path), 1);

    // The restart: the next Celbux screen settles what was left, the deposit screen takes up
    // the paid deposit.
    const TCelbuxSettings settings = TCelbuxSettings::read();
    TCelbuxCycle::SettleLeftBehind(settings);
    if (path == QLatin1String("deposit")) {
        TCelbuxDeposit d(settings);
        ASSERT_TRUE(d.TakeUpPaid()) << d.LookError.toStdString();
        QString reason;
        ASSERT_TRUE(d.Deposit(0, QString(), reason)) << reason.toStdString();
    }

    const int kept =
        path == QLatin1String("withdraw") ? rows("DOCHeader", "POSWLW")
        : path == QLatin1String("deposit")
            ? rows("DOCHeader", "POSWLD")
            : int(column(QStringLiteral("SELECT COUNT(*) FROM TempPayments WHERE PayCode = 'WL'")).value(0).toInt());
    EXPECT_EQ(service.standing(path), kept);
    // A paid deposit is recorded, never sent twice; the others, never paid out or recorded, are reversed.
    EXPECT_EQ(kept, path == QLatin1String("deposit") ? 1 : 0);
    EXPECT_EQ(service.requestsTo(path).size(), 1);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_FALSE(shownText(QStringLiteral("nothing was taken")));
}

// A till killed at the tender with the payment or refund recorded in the sale, the sale never
// stored: the next sale's start reverses it at the service before the working tables go.
class CelbuxKilledAtTheTender : public CelbuxKilledWhileConfirming {};

TEST_P(CelbuxKilledAtTheTender, TheNextSaleStartReversesItAndTheServiceAndTheTillAgree)
{
    const KillCase& c = GetParam();
    const QString path = QLatin1String(c.path);
    QProcess child;
    child.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_CELBUX_MOVE)),
                childArguments(QLatin1String(c.op), true));
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains("done") && !said.contains("failed") && child.state() != QProcess::NotRunning &&
           waited.elapsed() < 30000) {
        QTest::qWait(5);
        said += child.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("done")) << said.toStdString() << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(service.standing(path), 1);
    ASSERT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{kInFlightApproved});

    // The restart's next sale: its start empties the working tables of the one left.
    sfg_ClearDialogLog();
    CurrentDocument().Header.TempDocNo = QStringLiteral("T0002");
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_EQ(service.standing(path), 0);
    EXPECT_EQ(service.standingCents(path), 0);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    const QString& told = path == QLatin1String("pay") ? kUnstoredPaymentReversed : kUnstoredRefundReversed;
    EXPECT_TRUE(shownText(told.arg(QStringLiteral("42.50"), QStringLiteral("@")).section(QLatin1Char('@'), 0, 0)))
        << "the cashier is told what was reversed";
}

INSTANTIATE_TEST_SUITE_P(Moves, CelbuxKilledAtTheTender,
                         ::testing::Values(KillCase{"SalePayment", "pay", "pay"},
                                           KillCase{"Refund", "refund", "refund2"}),
                         [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Moves, CelbuxKilledWhileConfirming,
                         ::testing::Values(KillCase{"Withdrawal", "withdraw", "withdraw"},
                                           KillCase{"Deposit", "deposit", "deposit"},
                                           KillCase{"SalePayment", "pay", "pay"},
                                           KillCase{"Refund", "refund", "refund2"}),
                         [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

} // namespace
