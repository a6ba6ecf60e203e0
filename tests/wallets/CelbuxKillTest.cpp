// A till killed while a Celbux move's confirmation is out (taken by the service, its commit not
// made at the till): after the restart's next Celbux screen, the service's account and the till
// database agree for every kind of move.
#include "CelbuxTillTestEnv.h"
#include "core/InFlight.h"
#include "wallets/wallet/CelbuxDeposit.h"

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
    const char* op;   // the child's move
    const char* path; // its path at the service
};

class CelbuxKilledWhileConfirming : public CelbuxTillTest, public ::testing::WithParamInterface<KillCase> {
protected:
    QStringList childArguments(const QString& op) const
    {
        const SysGlobals& g = Glob();
        const TillDbSettings& s = g.TillDb;
        const bool pg = testOnPostgres();
        QDir().mkpath(programFolder() + QStringLiteral("Temp"));
        return {QStringLiteral("engine=") + (pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")),
                QStringLiteral("database=") + (pg ? s.Database : g.AppPath + s.Database),
                QStringLiteral("server=") + s.Server,
                QStringLiteral("port=") + s.Port,
                QStringLiteral("user=") + s.UserName,
                QStringLiteral("schema=") + s.Schema,
                QStringLiteral("sql=") + programFolder() + QStringLiteral("SQL"),
                QStringLiteral("temp=") + programFolder() + QStringLiteral("Temp"),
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
                QStringLiteral("op=") + op};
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
    child.start(QStringLiteral(TILL_CELBUX_MOVE), childArguments(QLatin1String(c.op)));
    ASSERT_TRUE(child.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (child.state() != QProcess::NotRunning && waited.elapsed() < 30000)
        QTest::qWait(5);
    ASSERT_EQ(child.state(), QProcess::NotRunning);
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
        << "the till was not killed: " << child.readAllStandardOutput().toStdString()
        << child.readAllStandardError().toStdString();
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

    const int kept = path == QLatin1String("withdraw")  ? rows("DOCHeader", "POSWLW")
                     : path == QLatin1String("deposit") ? rows("DOCHeader", "POSWLD")
                                                        : int(column(QStringLiteral(
                                                              "SELECT COUNT(*) FROM TempPayments WHERE PayCode = 'WL'"))
                                                                  .value(0)
                                                                  .toInt());
    EXPECT_EQ(service.standing(path), kept);
    // A paid deposit is recorded, never sent twice; the others, never paid out or recorded, are reversed.
    EXPECT_EQ(kept, path == QLatin1String("deposit") ? 1 : 0);
    EXPECT_EQ(service.requestsTo(path).size(), 1);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_FALSE(shownText(QStringLiteral("nothing was taken")));
}

INSTANTIATE_TEST_SUITE_P(Moves, CelbuxKilledWhileConfirming,
                         ::testing::Values(KillCase{"Withdrawal", "withdraw", "withdraw"},
                                           KillCase{"Deposit", "deposit", "deposit"},
                                           KillCase{"SalePayment", "pay", "pay"},
                                           KillCase{"Refund", "refund", "refund2"}),
                         [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

} // namespace
