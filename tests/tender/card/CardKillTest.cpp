// A till killed at random moments while it pays sales by card through the real driver against
// a loopback switch: after each kill and the next start's recovery, every approval the switch
// gave is stored with its sale or reversed at the switch, never both, never neither.
#include "documents/SaleTestEnv.h"
#include "support/FakeHttpPeer.h"
#include "support/BesideTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Approves every card request for the amount and reference it asked, and confirms every
// reversal, remembering both.
struct LoopbackSwitch {
    FakeHttpPeer peer;
    QSet<QString> approved, reversed;

    bool start()
    {
        peer.onRequest = [this](const FakeHttpRequest& r) {
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            if (r.path == "/card") {
                const QString reference = body.value(QStringLiteral("reference")).toString();
                QJsonObject reply{{QStringLiteral("response_code"), QStringLiteral("00")},
                                  {QStringLiteral("response_text"), QStringLiteral("ok")},
                                  {QStringLiteral("amount"), body.value(QStringLiteral("amount"))},
                                  {QStringLiteral("reference"), reference},
                                  {QStringLiteral("tran"), body.value(QStringLiteral("tran"))},
                                  {QStringLiteral("card"), QStringLiteral("4111111111111111")},
                                  {QStringLiteral("authID"), QStringLiteral("AUTH1")}};
                approved.insert(reference);
                peer.answers << FakeHttpAnswer::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
            } else {
                reversed.insert(body.value(QStringLiteral("original_reference")).toString());
                // The reversal's answer names the reversal's own reference.
                const QJsonObject answer{{QStringLiteral("response_code"), QStringLiteral("00")},
                                         {QStringLiteral("reference"), body.value(QStringLiteral("reference"))}};
                peer.answers << FakeHttpAnswer::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
            }
        };
        return peer.listenHttp();
    }
};

class KilledWhilePayingByCard : public SaleTest {
protected:
    QStringList childArguments(quint32 seed, const QString& mode) const
    {
        const TillDbSettings& s = Glob().TillDb;
        const bool pg = testOnPostgres();
        return {pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                pg ? s.Database : Glob().AppPath + s.Database,
                pg ? s.Server : QStringLiteral("-"),
                pg ? s.Port : QStringLiteral("-"),
                pg ? s.UserName : QStringLiteral("-"),
                programFolder() + QStringLiteral("SQL"),
                programFolder() + QStringLiteral("Temp"),
                fake.peer.baseUrl(),
                QString::number(seed),
                mode};
    }

    // Serves the switch while it waits for the child's next line starting with one of
    // `wanted`; false when the child ended or nothing came within the bound.
    bool waitForLine(QProcess& child, const QList<QByteArray>& wanted, QByteArray& line)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            while (child.canReadLine()) {
                line = child.readLine().trimmed();
                for (const QByteArray& w : wanted)
                    if (line.startsWith(w))
                        return true;
            }
            if (child.state() != QProcess::Running && !child.canReadLine())
                return false;
            QTest::qWait(5);
        }
        return false;
    }

    // Runs the next start's recovery to its end, serving the switch meanwhile.
    void recover(quint32 seed)
    {
        QProcess child;
        child.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_CARD_SALE_LOOP)),
                    childArguments(seed, QStringLiteral("recover")));
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray line;
        ASSERT_TRUE(waitForLine(child, {"recovered"}, line)) << child.readAllStandardError().toStdString();
        QElapsedTimer waited;
        waited.start();
        while (child.state() == QProcess::Running && waited.elapsed() < 30000)
            QTest::qWait(5);
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }

    void expectEveryApprovalStoredOrReversed(const QString& when)
    {
        SCOPED_TRACE(when.toStdString());
        const QStringList storedList =
            column(QStringLiteral("SELECT CCUUID FROM DOCPayments WHERE PayCode = 'CR' ORDER BY CCUUID"));
        const QSet<QString> stored(storedList.begin(), storedList.end());
        EXPECT_EQ(stored.size(), storedList.size()) << "an approval stored twice";
        for (const QString& reference : std::as_const(fake.approved)) {
            const bool isStored = stored.contains(reference);
            const bool isReversed = fake.reversed.contains(reference);
            EXPECT_TRUE(isStored != isReversed)
                << reference.toStdString() << (isStored ? " stored and reversed" : " lost");
        }
        for (const QString& reference : stored)
            EXPECT_TRUE(fake.approved.contains(reference)) << reference.toStdString() << " stored, never approved";
        // Nothing the recovery leaves is still in flight.
        EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
        // Every stored sale is whole: its lines, and its two payments making its total.
        EXPECT_EQ(
            column(QStringLiteral(
                "SELECT h.DocNo FROM DOCHeader h WHERE h.DetailLines <> (SELECT COUNT(*) FROM DOCDetails d "
                "WHERE d.DocNo = h.DocNo) OR (SELECT COUNT(*) FROM DOCPayments p WHERE p.DocNo = h.DocNo) <> 2 "
                "OR ABS(h.TotalIncl - (SELECT SUM(p.Amount) FROM DOCPayments p WHERE p.DocNo = h.DocNo)) > 0.001")),
            QStringList());
    }

    LoopbackSwitch fake;
};

TEST_F(KilledWhilePayingByCard, EveryApprovalIsStoredWithItsSaleOrReversed)
{
    QDir().mkpath(programFolder() + QStringLiteral("Temp"));
    ASSERT_TRUE(fake.start());
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const quint32 firstSeed = random.generate();
    SCOPED_TRACE("first seed " + std::to_string(firstSeed));
    int killedWithApprovalInWorkingRows = 0;
    const int kills = 20;
    for (int i = 0; i < kills; ++i) {
        QProcess child;
        child.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_CARD_SALE_LOOP)),
                    childArguments(firstSeed + quint32(i), QStringLiteral("sell")));
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray line;
        ASSERT_TRUE(waitForLine(child, {"ready"}, line)) << child.readAllStandardError().toStdString();
        // Kill within a card payment or the completion after it, a few sales in.
        const int skip = int(random.bounded(3));
        for (int n = 0; n <= skip; ++n)
            ASSERT_TRUE(waitForLine(child, {"paying "}, line)) << child.readAllStandardError().toStdString();
        // Half the kills land as the completion begins, when the approval is in the working rows.
        const bool atCompletion = random.bounded(2) == 1;
        if (atCompletion) {
            ASSERT_TRUE(waitForLine(child, {"completing ", "unpaid "}, line))
                << child.readAllStandardError().toStdString();
        }
        QTest::qWait(int(random.bounded(atCompletion ? 5 : 40)));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the till stopped by itself: " << child.readAllStandardError().toStdString();
        killedWithApprovalInWorkingRows +=
            int(number(QStringLiteral("SELECT COUNT(*) FROM TempPayments WHERE PayCode = 'CR'")));

        recover(firstSeed + quint32(i));
        if (HasFatalFailure())
            return;
        expectEveryApprovalStoredOrReversed(QStringLiteral("after kill %1").arg(i + 1));
        if (HasFailure())
            return;
    }
    std::printf("kills: %d, approvals: %d, reversed: %d, left approved in the working rows: %d\n", kills,
                int(fake.approved.size()), int(fake.reversed.size()), killedWithApprovalInWorkingRows);
    EXPECT_GT(count(QStringLiteral("DOCHeader")), 0);
    // Some kills must have left an approved payment in the working rows, or the test proved nothing.
    EXPECT_GT(killedWithApprovalInWorkingRows, 0);
}

} // namespace
