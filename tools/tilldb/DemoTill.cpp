#include "tilldb/DemoData.h"

#include "core/Clock.h"
#include "core/SysConfig.h"
#include "core/SysFuncGen.h"

namespace till::demo {

bool openDemoTillForToday(TtData& data, QString* error)
{
    // The cashier of the session: the branch's first active cashier.
    QString cashier = QStringLiteral("Demo Cashier");
    QString cashierId = QStringLiteral("1");
    TillQuery q(
        QStringLiteral(
            "SELECT RecID, Name FROM POSCashiers WHERE CO = ? AND Branch = ? AND Status = ? ORDER BY RecID LIMIT 1"),
        {kCompany, kBranch, QStringLiteral("A")}, data);
    if (!q.open()) {
        if (error)
            *error = q.error();
        return false;
    }
    if (q.next()) {
        cashier = q.str(QStringLiteral("Name"));
        cashierId = q.str(QStringLiteral("RecID"));
    }

    const QDateTime now = Clock::now();
    SqlBatch batch;
    // Open for today's trading with a cash-up; a cash-up already running keeps its number.
    batch.add(
        QStringLiteral("UPDATE POSTillMaster SET Status = ?, DateOpen = ?, TimeOpen = ?, Name = ?, CashierID = ?, "
                       "CashupNo = CASE WHEN CashupNo IS NULL OR CashupNo <= 0 THEN 1 ELSE CashupNo END "
                       "WHERE CO = ? AND Branch = ? AND TillNo = ?"),
        {QStringLiteral("O"), sfg_DateText(now.date()), sfg_TimeText(now.time()), cashier, cashierId, kCompany, kBranch,
         kTill});
    // Every demo user sells on the cash account.
    batch.add(QStringLiteral("UPDATE SysUser SET DefAccount = ? WHERE DefAccount IS NULL OR DefAccount = ?"),
              {QStringLiteral("CASH"), QString()});
    if (data.til_ExecSQL(batch, false))
        return true;
    if (error)
        *error = Glob().LastErrorText;
    return false;
}

} // namespace till::demo
