#pragma once
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"
#include "support/TillTestEnv.h"

#include <QFile>
#include <QRegularExpression>

#include <ostream>

#include "support/QStringPrint.h"

namespace till::test {

// The demo till on a test database, with the session of a logged-in supervisor on it, a frozen
// clock and a capture printer as the slip printer. The till row starts closed, as the demo
// set has it.
class CashOfficeTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        loadDemoData();
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30, 15)));
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        g.SessionUserCode = QStringLiteral("SUPER1");
        g.SessionTillStatus = QStringLiteral("C");
        g.BranchDetails.BRName = QStringLiteral("Demo Branch");
        RawPrintTimeouts t;
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        g.SessionPrinter = printer.destination();
    }

    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // One column of the session till's row.
    QString till(const QString& column)
    {
        const QStringList v =
            this->column(QStringLiteral("SELECT ") + column +
                             QStringLiteral(" FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("01")});
        return v.isEmpty() ? QStringLiteral("<no row>") : v.first();
    }
    // The session till open since `date` on cash-up `cashupNo` with `key`.
    void openTillRow(const QString& date, int cashupNo, const QString& key,
                     const QString& name = QStringLiteral("ThandiMokoena"))
    {
        exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?, DateOpen = ?, TimeOpen = ?, CashupNo = ?, UnlockKey "
                            "= ?, Name = ?, "
                            "OpenFloat = ?"),
             {QStringLiteral("O"), date, QStringLiteral("07:45:00"), cashupNo, key, name, 500.0});
        Glob().SessionTillStatus = QStringLiteral("O");
        Glob().SessionCashupNo = cashupNo;
        Glob().TillSettings.UnLockKey = key;
    }
    int rows(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        const QStringList v = column(sql, values);
        return v.isEmpty() ? -1 : v.first().toInt();
    }
    // "field|field|..." of every trigger of the type, oldest first.
    QStringList triggers(const QString& txTp)
    {
        return column(
            QStringLiteral(
                "SELECT Account || '|' || StockCode || '|' || LinkCode || '|' || Description1 || '|' || DocNo "
                "|| '|' || Text1 || '|' || Text2 || '|' || Status FROM SVRTrig WHERE TxTp = ? ORDER BY RecID"),
            {txTp});
    }
    QStringList audits()
    {
        return column(QStringLiteral(
            "SELECT FunctionCode || '|' || Details || '|' || UnlockKey FROM POSTillAudit ORDER BY RecID"));
    }
    QString failedBatchFile() const
    {
        QFile f(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Whether a text holds an unlock key: "6" and 11 more digits.
    static bool holdsAKey(const QString& text)
    {
        static const QRegularExpression key(QStringLiteral("(?<!\\d)6\\d{11}(?!\\d)"));
        return key.match(text).hasMatch();
    }

    CapturePrinter printer;
};

} // namespace till::test
