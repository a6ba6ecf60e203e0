/*
 * Extends the log-in fixture to a till where SUPER1 is signed in, for tests of the administration
 * screens. Access rights are added in memory through allow, requests are queued through the real
 * trigger builder, and codes and failedBatchFile read back what a failed action left behind.
 */
#pragma once
#include "AuthTestEnv.h"

#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/screens/LookupCombos.h"

#include <QFile>

namespace till::test {

// The demo till after a supervisor's log-in: session identity, a cash-up, the screens driven
// by `screens`, and two printers on offer.
class AdminScreensTest : public AuthTest {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionTillNo = demo::kTill;
        g.SessionUserCode = QStringLiteral("SUPER1");
        g.SessionCashupNo = 7;
        g.MachineName = QStringLiteral("TILL01PC");
        // The order matters to the tests: a card device screen without a stored row starts on the
        // first entry, Slip Printer.
        sld_SetPrinterListSource([] {
            return QStringList{QStringLiteral("Slip Printer"), QStringLiteral("Office Laser")};
        });
    }
    void TearDown() override
    {
        sld_SetPrinterListSource(nullptr);
        AuthTest::TearDown();
    }
    void allow(int accessNo, const QString& value = QStringLiteral("Y"))
    {
        // Changes the loaded access list alone, not the database, so loading the session again
        // would not bring this right back.
        Glob().UserAccessList.append({QStringLiteral("TIL"), accessNo, value, QString()});
    }
    // Queues a waiting request and answers its RecID.
    qint64 queue(const QString& txTp, const QString& docNo = QString(), const QString& branch = QString())
    {
        // The request is one shared object. Clearing it first keeps fields of an earlier request
        // out of this one.
        svt_Clear();
        TTriggerRequest& r = TriggerRequest();
        r.TxTp = txTp;
        r.DocNo = docNo;
        r.Branch = branch;
        r.Account = QStringLiteral("ACC") + docNo;
        r.Description1 = QStringLiteral("Request ") + docNo;
        SqlBatch b;
        EXPECT_TRUE(svt_Build(b));
        EXPECT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
        // The highest RecID belongs to the row just inserted, as long as nothing else queues in
        // between.
        const QStringList ids = column(QStringLiteral("SELECT MAX(RecID) FROM SVRTrig"));
        return ids.isEmpty() ? 0 : ids.first().toLongLong();
    }
    QString failedBatchFile() const
    {
        // A missing file gives an empty text, so callers can use isEmpty to ask whether a batch
        // has failed.
        QFile f(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QStringList codes()
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            out << d.code;
        return out;
    }
};

} // namespace till::test
