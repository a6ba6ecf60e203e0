#include "brvWQS/TillServerStandIn.h"

#include "core/Clock.h"

namespace till::standin {

bool TillServerStandIn::writeHeartbeat()
{
    const QDateTime now = Clock::now();
    const QString date = now.toString(QStringLiteral("yyyy/MM/dd"));
    const QString time = now.toString(QStringLiteral("HH:mm:ss"));
    TillQuery q(QStringLiteral("SELECT RecID FROM SysControl WHERE PCName = ? ORDER BY RecID LIMIT 1"), {m_pcName}, m_data);
    if (!q.open()) {
        m_error = q.error();
        return false;
    }
    SqlBatch batch;
    if (q.next())
        batch.add(QStringLiteral("UPDATE SysControl SET ServerDate = ?, ServerTime = ? WHERE RecID = ?"),
                  {date, time, q.value(0)});
    else
        batch.add(SqlInsert(QStringLiteral("SysControl"))
                      .set(QStringLiteral("PCName"), m_pcName)
                      .set(QStringLiteral("ServerDate"), date)
                      .set(QStringLiteral("ServerTime"), time)
                      .set(QStringLiteral("ParamUpdate"), QStringLiteral("N"))
                      .set(QStringLiteral("PromoUpdate"), QStringLiteral("N")));
    if (!m_data.til_ExecSQL(batch, false)) {
        m_error = Glob().LastErrorText;
        return false;
    }
    return true;
}

bool TillServerStandIn::workQueue()
{
    TillQuery q(QStringLiteral("SELECT RecID, TxTp FROM SVRTrig WHERE Status = ? ORDER BY RecID"), {QStringLiteral("0")}, m_data);
    if (!q.open()) {
        m_error = q.error();
        return true;
    }
    const QDateTime now = Clock::now();
    SqlBatch batch;
    bool keepRunning = true;
    while (q.next()) {
        if (q.str(QStringLiteral("TxTp")) == QLatin1String("WQSEND"))
            keepRunning = false;
        batch.add(QStringLiteral("UPDATE SVRTrig SET Status = ?, ProcessDate = ?, ProcessTime = ?, ProcessUser = ?, "
                                 "ProcessMacID = ?, ReturnMsg = ? WHERE RecID = ? AND Status = ?"),
                  {QStringLiteral("9"), now.toString(QStringLiteral("yyyy/MM/dd")), now.toString(QStringLiteral("HH:mm:ss")),
                   QStringLiteral("WQS"), m_pcName, kStandInNote, q.value(0), QStringLiteral("0")});
    }
    if (!m_data.til_ExecSQL(batch, false))
        m_error = Glob().LastErrorText;
    return keepRunning;
}

} // namespace till::standin
