// A till killed between the platform's answer to a cashback reversal and the commit that
// removes the reversed row: the next start's reversal of that row never sends it again.
#include "core/InFlight.h"
#include "documents/SysTempFiles.h"
#include "wallets/InFlightSettlers.h"
#include "wallets/suiteapi/Shop2ShopPayment.h"
#include "wallets/wallet/CelbuxCycle.h"
#include "support/FakeHttpPeer.h"
#include "tender/TenderPayments.h"
#include "wallets/KilledChild.h"
#include "wallets/RedemptionTestEnv.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/screens/LoyaltyKept.h"
#include "core/SupervisorAuth.h"
#include "wallets/screens/WalletTenderScreens.h"
#include "support/BesideTest.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

class KilledWhileReversing : public RedemptionTest {
protected:
    QStringList childArguments(int recId, double amount) const
    {
        const TillDbSettings& s = Glob().TillDb;
        const bool pg = testOnPostgres();
        return {pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                pg ? s.Database : Glob().AppPath + s.Database,
                pg ? s.Server : QStringLiteral("-"),
                pg ? s.Port : QStringLiteral("-"),
                pg ? s.UserName : QStringLiteral("-"),
                programFolder() + QStringLiteral("SQL"),
                platform.baseUrl(),
                TestAuthority::get().caFile,
                kLoyaltyPassword,
                QString::number(recId),
                QString::number(amount, 'f', 2)};
    }

    // Serves the platform until the child says it has the answer; false when it ended first
    // or nothing came within the bound.
    bool waitForReply(QProcess& child)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            while (child.canReadLine())
                if (child.readLine().trimmed() == "replied")
                    return true;
            if (child.state() != QProcess::Running && !child.canReadLine())
                return false;
            QTest::qWait(5);
        }
        return false;
    }

    QList<TInFlightRequest> reversalRecords()
    {
        QList<TInFlightRequest> rows, reversals;
        EXPECT_TRUE(sfg_ReadInFlight(kLoyaltyInFlightKind, rows)) << Glob().LastErrorText.toStdString();
        for (const TInFlightRequest& r : std::as_const(rows))
            if (r.TranType == QLatin1String("RR"))
                reversals << r;
        return reversals;
    }

    // The tender's close reversing the sale's redeem rows through the real screens, as the
    // restarted till does.
    bool reverseAtTheTendersClose()
    {
        QList<TTenderPaymentRow> rows;
        bool found = false;
        EXPECT_TRUE(Read_TempPayments(rows, found));
        const TRedeemReversalRequest request = slc_ReversalRequest({}, 100);
        tender_SetLoyaltyScreens(&swl_TenderScreens());
        const bool reversed = Process_RedeemReversals(rows, request);
        tender_SetLoyaltyScreens(nullptr);
        return reversed;
    }
};

TEST_F(KilledWhileReversing, TheRestartedTillNeverSendsTheReversalAgain)
{
    CurrentDocument().Loyalty.LoyaltySys211 = platform.baseUrl();
    CurrentDocument().Loyalty.LoyaltySys212 = QStringLiteral("till-user");
    CurrentDocument().Loyalty.LoyaltySys213 = kLoyaltyPassword;
    CurrentDocument().Loyalty.LoyaltySys214 = QStringLiteral("POS");
    CurrentDocument().Loyalty.LoyaltyDocNo() = QStringLiteral("T0001");
    const int recId = addRedeemRow(kCard, 25);
    ASSERT_GT(recId, 0);

    QProcess child;
    child.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_LOYALTY_REVERSAL_CHILD)), childArguments(recId, 25));
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(waitForReply(child)) << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();

    // The platform took the reversal; the till kept the row and the record naming it.
    ASSERT_EQ(requests("transaction/redeem-reverse"), 1);
    EXPECT_EQ(redeemRecIds(), QStringList{QString::number(recId)});
    QList<TInFlightRequest> records = reversalRecords();
    ASSERT_EQ(records.size(), 1);
    // Recorded before it left; nothing after it was committed.
    EXPECT_EQ(records[0].Status, kInFlightRecorded);
    EXPECT_EQ(records[0].TransactionID, tender_RedeemRowKey(recId));

    // Restarted: the tender's close reverses the sale's redeems, the row's reversal is not sent.
    EXPECT_FALSE(reverseAtTheTendersClose());
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1) << "a reversal sent twice";
    const ShownDialog* said = shownCode(QStringLiteral("003I-030"));
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->message.contains(kReversalSentBefore.arg(QStringLiteral("25.00"), QStringLiteral("T0001"))))
        << said->message.toStdString();
    EXPECT_NE(shownCode(QStringLiteral("003T-036")), nullptr);
    // Its outcome unknown to the till, the row stays on the sale, marked by its record for support.
    EXPECT_EQ(redeemRecIds(), QStringList{QString::number(recId)});
    records = reversalRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Status, kInFlightRecorded);
    EXPECT_EQ(records[0].TransactionID, tender_RedeemRowKey(recId));

    // Asked again, from the cashback screen's path too, it is still never sent.
    EXPECT_FALSE(reverseAtTheTendersClose());
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
}

// The same for a reversal whose answer never came: it stays on record and is never sent again.
TEST_F(KilledWhileReversing, AReversalWhoseAnswerWasLostIsNeverSentAgain)
{
    CurrentDocument().Loyalty.LoyaltyDocNo() = QStringLiteral("T0001");
    const int recId = addRedeemRow(kCard, 25);
    platform.script(QStringLiteral("transaction/redeem-reverse"), FakeHttpAnswer::close());
    EXPECT_FALSE(reverseAtTheTendersClose());
    ASSERT_EQ(requests("transaction/redeem-reverse"), 1);
    EXPECT_FALSE(reverseAtTheTendersClose());
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1) << "a reversal sent twice";
    EXPECT_EQ(redeemRecIds(), QStringList{QString::number(recId)});
    const QList<TInFlightRequest> records = reversalRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Status, kInFlightSent);
    EXPECT_EQ(records[0].TransactionID, tender_RedeemRowKey(recId));
    // Another row of the sale is not held by that row's record.
    const int other = addRedeemRow(kCard, 5);
    tender_SetLoyaltyScreens(&swl_TenderScreens());
    const TPayloadAnswer a = tender_LoyaltyScreens().ReverseRedemption(slc_ReversalRequest({other, kCard, 5}, 100));
    tender_SetLoyaltyScreens(nullptr);
    EXPECT_EQ(a.xStatusCode, QStringLiteral("SUCCESS")) << a.xErrorMsg.toStdString();
    EXPECT_EQ(requests("transaction/redeem-reverse"), 2);
    EXPECT_EQ(redeemRecIds(), QStringList{QString::number(recId)});
}

// A redeem the platform took whose payment row was not stored is reversed at once; its record
// says so before the reversal leaves, so a till stopped in between leaves no redeem that looks
// never reversed.
TEST_F(KilledWhileReversing, TheRedeemsOwnReversalIsOnRecordBeforeItLeaves)
{
    QStringList statusWhenSent;
    platform.onRequest = [&](const QString& path, const FakeHttpRequest&) {
        if (path == QLatin1String("transaction/redeem-reverse"))
            for (const TInFlightRequest& r : [this] {
                     QList<TInFlightRequest> rows;
                     sfg_ReadInFlight(kLoyaltyInFlightKind, rows);
                     return rows;
                 }())
                statusWhenSent << r.TranType + QLatin1Char('/') + r.Status;
    };
    fillState(120, 40);
    TLoyaltyPayload payload(QStringLiteral("R"));
    payload.withOutcome = [](SqlBatch&) {
        Glob().LastErrorText = QStringLiteral("the payment row was refused");
        return false;
    };
    payload.Run([](bool) {});
    EXPECT_EQ(statusWhenSent, QStringList{QStringLiteral("R/R")});
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
    EXPECT_EQ(inFlight(), 0) << "reversed: the record goes";
}

// A till killed at the tender after the platform took a redeem (its row written) or a
// save-your-change load, its sale never stored: the restart's next sale start reverses the
// redeem on its card before the rows go, and keeps the load, which the platform cannot take
// back, on record; the platform's log and the till agree.
class KilledAtTheTender : public KilledWhileReversing {
protected:
    void SetUp() override
    {
        KilledWhileReversing::SetUp();
        wallets_InstallInFlightSettlers();
    }
    void TearDown() override
    {
        for (const QString& kind : {kWalletInFlightKind, kLoyaltyInFlightKind, kS2SInFlightKind})
            sfg_SetInFlightSettler(kind, nullptr);
        KilledWhileReversing::TearDown();
    }
    // Runs the child to "taken" and kills it.
    void takeAndKill(const char* what, double amount)
    {
        QStringList args = childArguments(0, amount);
        args[9] = QLatin1String(what);
        QProcess child;
        child.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_LOYALTY_REVERSAL_CHILD)), args);
        ASSERT_TRUE(child.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        QByteArray said;
        while (!said.contains('\n') && child.state() == QProcess::Running && waited.elapsed() < 30000) {
            QTest::qWait(5);
            said += child.readAllStandardOutput();
        }
        ASSERT_EQ(said.trimmed(), QByteArray("taken")) << child.readAllStandardError().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
    }
    QStringList records()
    {
        return column(QStringLiteral("SELECT TranType || ' ' || Status FROM SysInFlightRequests ORDER BY RecID"));
    }
    void nextSaleStart()
    {
        CurrentDocument().Header.TempDocNo = QStringLiteral("T0002");
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    }
};

TEST_F(KilledAtTheTender, ARedeemIsReversedOnItsCardAtTheNextSaleStart)
{
    takeAndKill("redeem", 25);
    ASSERT_EQ(requests("transaction/redeem"), 1);
    ASSERT_EQ(records(), QStringList{QStringLiteral("R A")});
    ASSERT_EQ(redeemRecIds().size(), 1);
    nextSaleStart();
    ASSERT_EQ(requests("transaction/redeem-reverse"), 1);
    const QByteArray reversal = platform.bodyOf(QStringLiteral("transaction/redeem-reverse"));
    EXPECT_TRUE(reversal.contains("\"cardholderNumber\":\"7601234567\"")) << reversal.toStdString();
    EXPECT_TRUE(reversal.contains("\"redeemAmount\":25")) << reversal.toStdString();
    EXPECT_EQ(records(), QStringList());
    EXPECT_TRUE(redeemRecIds().isEmpty());
    nextSaleStart();
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
}

TEST_F(KilledAtTheTender, ASavedChangeStaysOnRecordAndIsTold)
{
    takeAndKill("save", 7.40);
    ASSERT_EQ(requests("transaction/load-funds"), 1);
    ASSERT_EQ(records(), QStringList{QStringLiteral("S A")});
    sfg_ClearDialogLog();
    nextSaleStart();
    EXPECT_EQ(records(), QStringList{QStringLiteral("S C")});
    bool told = false;
    for (const ShownDialog& d : sfg_DialogLog())
        told = told || d.message.contains(QStringLiteral("Zuridude has no reversal of a load"));
    EXPECT_TRUE(told);
    EXPECT_EQ(requests("transaction/redeem-reverse"), 0);
}

// A till killed while its redeem, save-your-change load or wallet top-up is unanswered, its
// record committed:
// before the request left, or once the platform had taken it. The restarted till cannot tell
// which, so nothing is reversed or sent again: a platform that credits a reversal of a redeem
// it never had would hand the member cashback, and a load or top-up has no reversal. The next sale start
// names it once, with the card masked, the amount, the time and the sale, and keeps it for
// support; the platform's account stays as the platform made it.
struct UnansweredCase {
    const char* name;
    const char* what; // the child's flow: "redeem", "save" or "topup"
    const char* type; // its record's transaction type
    const char* path; // the platform's path of its request
    double amount;
    bool reachesPlatform; // killed once the platform took it; otherwise before it left
};

class KilledWhileTheRequestIsOut : public KilledAtTheTender, public ::testing::WithParamInterface<UnansweredCase> {
protected:
    // The card's account as a platform keeps it that credits any reversal it is sent.
    void keepAccount(QProcess& child)
    {
        platform.onRequest = [this, &child](const QString& path, const FakeHttpRequest& r) {
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            const qint64 redeemed = qRound64(o.value(QStringLiteral("redeemAmount")).toDouble() * 100);
            if (path == QLatin1String(GetParam().path)) {
                balanceCents +=
                    path == QLatin1String("transaction/redeem") ? -redeemed : qRound64(GetParam().amount * 100);
                // Taken at the platform; the till dies before it hears so.
                child.kill();
                child.waitForFinished(10000);
            } else if (path == QLatin1String("transaction/redeem-reverse")) {
                balanceCents += redeemed;
            }
        };
    }
    QString recordOf(const char* column)
    {
        return this
            ->column(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM SysInFlightRequests"))
            .value(0);
    }
    bool anyLineHolds(const QString& text)
    {
        for (const QString& line : std::as_const(Glob().AppLogLines))
            if (line.contains(text))
                return true;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    qint64 balanceCents = 25050;
};

TEST_P(KilledWhileTheRequestIsOut, TheNextSaleStartNamesItOnceAndKeepsItForSupport)
{
    const UnansweredCase& c = GetParam();
    const qint64 before = balanceCents;
    QProcess child;
    keepAccount(child);
    // Before it leaves: the till's connection is taken and never answered, and the till dies
    // there, its request not sent.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QObject::connect(&silent, &QTcpServer::newConnection, [&child] {
        child.kill();
        child.waitForFinished(10000);
    });
    QStringList args = childArguments(0, c.amount);
    args[6] =
        c.reachesPlatform ? platform.baseUrl() : QStringLiteral("https://127.0.0.1:%1/zr").arg(silent.serverPort());
    args[9] = QLatin1String(c.what);
    ASSERT_TRUE(runUntilKilled(child, till::test::sfgt_BesideTest(QStringLiteral(TILL_LOYALTY_REVERSAL_CHILD)), args));
    ASSERT_EQ(requests(c.path), c.reachesPlatform ? 1 : 0);
    const qint64 atThePlatform = balanceCents;

    // The record, written before the request left, names the card and the sale, and does not
    // say it was sent.
    const QString type = QString::fromLatin1(c.type);
    ASSERT_EQ(records(), QStringList{type + QStringLiteral(" P")});
    EXPECT_EQ(recordOf("MemberCard"), kCard);
    const QString sale = recordOf("TransactionID");
    EXPECT_FALSE(sale.isEmpty());
    const QString when = recordOf("ReqDate") + QLatin1Char(' ') + recordOf("ReqTime");

    sfg_ClearDialogLog();
    Glob().AppLogLines.clear();
    nextSaleStart();
    EXPECT_EQ(requests("transaction/redeem-reverse"), 0) << "a reversal of a request whose fate is not known";
    EXPECT_EQ(requests(c.path), c.reachesPlatform ? 1 : 0) << "sent again";
    EXPECT_EQ(balanceCents, atThePlatform);
    EXPECT_EQ(balanceCents != before, c.reachesPlatform);
    const QString masked = slc_MaskedCard(kCard);
    const QString& text = type == QLatin1String("R")    ? kUnansweredRedeemKept
                          : type == QLatin1String("LF") ? kUnansweredTopUpKept
                                                        : kUnansweredLoadKept;
    const QString told = text.arg(QString::number(c.amount, 'f', 2), masked, when, sale);
    EXPECT_TRUE(shownText(told)) << (sfg_DialogLog().isEmpty() ? std::string()
                                                               : sfg_DialogLog().last().message.toStdString());
    EXPECT_FALSE(anyLineHolds(kCard)) << "the card unmasked in a message or log line";
    EXPECT_EQ(records(), QStringList{type + QStringLiteral(" K")}) << "kept for support";
    EXPECT_TRUE(redeemRecIds().isEmpty());

    // Named once: the next start says and sends nothing again, and the record stays.
    sfg_ClearDialogLog();
    nextSaleStart();
    EXPECT_FALSE(shownText(told));
    EXPECT_EQ(requests("transaction/redeem-reverse"), 0);
    EXPECT_EQ(records(), QStringList{type + QStringLiteral(" K")});

    // The list of requests kept for support shows it until a supervisor settles it.
    QString supervisorAnswer = QStringLiteral("CANCEL");
    ssv_SetSupervisorScreenHook([&](const QString&, const QString&, int, const QString&, const QString&) {
        if (supervisorAnswer == QLatin1String("OK"))
            Glob().DocBufStr[0] = QStringLiteral("SUPER1");
        return supervisorAnswer;
    });
    QStringList cells;
    int listed = 0;
    const auto onList = [&](TfrmLoyaltyKept& list) {
        ++listed;
        ASSERT_EQ(list.grdRequests->rowCount(), 1);
        for (int col = 0; col < list.grdRequests->columnCount(); ++col)
            cells << list.grdRequests->item(0, col)->text();
        list.btnSettled->click();
        EXPECT_EQ(list.grdRequests->rowCount(), 1) << "settled without a supervisor";
        supervisorAnswer = QStringLiteral("OK");
        list.btnSettled->click();
        EXPECT_EQ(list.grdRequests->rowCount(), 0);
    };
    on<TfrmLoyaltyKept>("frmLoyaltyKept", onList);
    sls_ShowKeptForSupport();
    ssv_SetSupervisorScreenHook(nullptr);
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(cells.contains(masked)) << cells.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(cells.contains(QString::number(c.amount, 'f', 2))) << cells.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(cells.contains(sale)) << cells.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(cells.join(QLatin1Char('|')).contains(kCard));
    EXPECT_EQ(records(), QStringList());
    EXPECT_EQ(column(QStringLiteral("SELECT Account FROM SysAudit WHERE FieldName = ?"),
                     {QStringLiteral("SysInFlightRequests")}),
              QStringList{QStringLiteral("SUPER1")});
    // Nothing kept: the list does not open.
    on<TfrmLoyaltyKept>("frmLoyaltyKept", onList);
    sls_ShowKeptForSupport();
    EXPECT_EQ(listed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kills, KilledWhileTheRequestIsOut,
    ::testing::Values(UnansweredCase{"ARedeemBeforeItLeft", "redeem", "R", "transaction/redeem", 25, false},
                      UnansweredCase{"ARedeemTakenAtThePlatform", "redeem", "R", "transaction/redeem", 25, true},
                      UnansweredCase{"ALoadBeforeItLeft", "save", "S", "transaction/load-funds", 7.40, false},
                      UnansweredCase{"ALoadTakenAtThePlatform", "save", "S", "transaction/load-funds", 7.40, true},
                      UnansweredCase{"ATopUpBeforeItLeft", "topup", "LF", "transaction/load-funds", 60, false},
                      UnansweredCase{"ATopUpTakenAtThePlatform", "topup", "LF", "transaction/load-funds", 60, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
