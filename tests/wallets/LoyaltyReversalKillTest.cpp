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
#include "wallets/screens/WalletTenderScreens.h"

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
    child.start(QStringLiteral(TILL_LOYALTY_REVERSAL_CHILD), childArguments(recId, 25));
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
    EXPECT_EQ(records[0].Status, kInFlightSent);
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
    EXPECT_EQ(records[0].Status, kInFlightSent);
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

// A redeem whose answer was lost is reversed at once; its record says so before the reversal
// leaves, so a till stopped in between leaves no redeem that looks never reversed.
TEST_F(KilledWhileReversing, TheRedeemsOwnReversalIsOnRecordBeforeItLeaves)
{
    platform.script(QStringLiteral("transaction/redeem"), FakeHttpAnswer::close());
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
        child.start(QStringLiteral(TILL_LOYALTY_REVERSAL_CHILD), args);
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

// A till killed while its redeem is unanswered, its record committed: before the request
// left, or once the platform had taken it. The record names the card and the number the redeem
// went under from the start, so the restart's next sale start reverses it as the platform
// says; the platform's account and the till agree, and the cashier is told.
struct UnansweredCase {
    const char* name;
    bool reachesPlatform;   // killed once the platform took it; otherwise before it left
    bool reversalRefused;   // the platform answers the reversal with a failure
    bool numberStored;      // a sale was stored under the redeem's number meanwhile
};

class KilledWhileTheRedeemIsOut : public KilledAtTheTender, public ::testing::WithParamInterface<UnansweredCase> {
protected:
    // The card's account as the demo platform keeps it: a redeem takes its amount under its
    // transaction id, a reversal gives back what that id took, nothing for an id it never had.
    void keepAccount(QProcess& child)
    {
        platform.onRequest = [this, &child](const QString& path, const FakeHttpRequest& r) {
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            const QString id = o.value(QStringLiteral("transactionId")).toString();
            if (path == QLatin1String("transaction/redeem")) {
                const qint64 cents = qRound64(o.value(QStringLiteral("redeemAmount")).toDouble() * 100);
                balanceCents -= cents;
                takenUnder[id] += cents;
                // Taken at the platform; the till dies before it hears so.
                child.kill();
                child.waitForFinished(10000);
            } else if (path == QLatin1String("transaction/redeem-reverse") && !GetParam().reversalRefused) {
                balanceCents += takenUnder.take(id);
            }
        };
    }
    QString recordOf(const char* column)
    {
        return this->column(QStringLiteral("SELECT ") + QLatin1String(column) +
                            QStringLiteral(" FROM SysInFlightRequests WHERE TranType = 'R'"))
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
    QMap<QString, qint64> takenUnder;
};

TEST_P(KilledWhileTheRedeemIsOut, TheNextSaleStartSettlesItAsThePlatformSays)
{
    const UnansweredCase& c = GetParam();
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
    QStringList args = childArguments(0, 25);
    args[6] = c.reachesPlatform ? platform.baseUrl() : QStringLiteral("https://127.0.0.1:%1/zr").arg(silent.serverPort());
    args[9] = QStringLiteral("redeem");
    ASSERT_TRUE(runUntilKilled(child, QStringLiteral(TILL_LOYALTY_REVERSAL_CHILD), args));

    ASSERT_EQ(requests("transaction/redeem"), c.reachesPlatform ? 1 : 0);
    EXPECT_EQ(balanceCents, c.reachesPlatform ? 22550 : 25050);
    // The record, written before the request left, names the card and the sale's drawn number.
    ASSERT_EQ(records(), QStringList{QStringLiteral("R S")});
    EXPECT_EQ(recordOf("MemberCard"), kCard);
    const QString docNo = recordOf("TransactionID");
    EXPECT_TRUE(docNo.startsWith(QLatin1String("01")) && docNo.size() > 2) << docNo.toStdString();
    if (c.reachesPlatform) {
        const QJsonObject sent = QJsonDocument::fromJson(platform.bodyOf(QStringLiteral("transaction/redeem"))).object();
        EXPECT_EQ(sent.value(QStringLiteral("transactionId")).toString(), docNo);
    }
    EXPECT_TRUE(redeemRecIds().isEmpty());

    if (c.numberStored)
        storeDocument(docNo);
    if (c.reversalRefused)
        platform.script(QStringLiteral("transaction/redeem-reverse"),
                        FakeLoyaltyPlatform::failure(500, QStringLiteral("500"), QStringLiteral("Transaction not found")));
    sfg_ClearDialogLog();
    Glob().AppLogLines.clear();
    nextSaleStart();
    const QString masked = slc_MaskedCard(kCard);
    if (c.numberStored) {
        // Another redeem may stand under that number: a reversal could give back its cashback.
        EXPECT_EQ(requests("transaction/redeem-reverse"), 0);
        EXPECT_EQ(records(), QStringList{QStringLiteral("R R")});
        EXPECT_EQ(balanceCents, 22550) << "what the platform took stays on record for support";
        EXPECT_TRUE(shownText(kUnansweredRedeemShared.arg(QStringLiteral("25.00"), masked, docNo)))
            << (sfg_DialogLog().isEmpty() ? std::string() : sfg_DialogLog().last().message.toStdString());
        nextSaleStart();
        EXPECT_EQ(requests("transaction/redeem-reverse"), 0);
        return;
    }
    ASSERT_EQ(requests("transaction/redeem-reverse"), 1);
    const QJsonObject reversal = QJsonDocument::fromJson(platform.bodyOf(QStringLiteral("transaction/redeem-reverse"))).object();
    EXPECT_EQ(reversal.value(QStringLiteral("cardholderNumber")).toString(), kCard);
    EXPECT_EQ(reversal.value(QStringLiteral("transactionId")).toString(), docNo);
    EXPECT_EQ(reversal.value(QStringLiteral("redeemAmount")).toDouble(), 25.0);
    if (c.reversalRefused) {
        // Not confirmed: whether the card was charged is not known, so it stays for support.
        EXPECT_EQ(records(), QStringList{QStringLiteral("R R")});
        EXPECT_TRUE(shownText(kUnansweredRedeemNotReversed.arg(QStringLiteral("25.00"), masked, docNo, QString())))
            << (sfg_DialogLog().isEmpty() ? std::string() : sfg_DialogLog().last().message.toStdString());
        EXPECT_TRUE(shownText(QStringLiteral("Transaction not found")))
            << (sfg_DialogLog().isEmpty() ? std::string() : sfg_DialogLog().last().message.toStdString());
    } else {
        EXPECT_EQ(records(), QStringList());
        EXPECT_TRUE(shownText(kUnansweredRedeemReversed.arg(QStringLiteral("25.00"), masked, docNo)))
            << (sfg_DialogLog().isEmpty() ? std::string() : sfg_DialogLog().last().message.toStdString());
        // The platform and the till agree: nothing taken from the card, nothing on the sale.
        EXPECT_EQ(balanceCents, 25050);
        EXPECT_TRUE(takenUnder.isEmpty());
    }
    EXPECT_TRUE(anyLineHolds(masked));
    EXPECT_FALSE(anyLineHolds(kCard)) << "the card unmasked in a message or log line";
    EXPECT_TRUE(redeemRecIds().isEmpty());

    // Settled once: the next start sends nothing again.
    nextSaleStart();
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledWhileTheRedeemIsOut,
                         ::testing::Values(UnansweredCase{"BeforeItLeft", false, false, false},
                                           UnansweredCase{"TakenAtThePlatform", true, false, false},
                                           UnansweredCase{"ReversalRefused", false, true, false},
                                           UnansweredCase{"ItsNumberStoredMeanwhile", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
