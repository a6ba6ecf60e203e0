#include "core/UnsyncedCommits.h"

namespace till {

namespace {
bool run(TtData& data, const QString& sql)
{
    QString error;
    if (data.runStatement(SqlStatement(sql), nullptr, error))
        return true;
    sfg_AppLog(QStringLiteral("[SysTillDB.TUnsyncedCommits] %1: %2").arg(sql, error));
    return false;
}
} // namespace

const QString& TUnsyncedCommits::sqliteOff()
{
    static const QString s = QStringLiteral("PRAGMA synchronous=NORMAL");
    return s;
}
const QString& TUnsyncedCommits::sqliteOn()
{
    static const QString s = QStringLiteral("PRAGMA synchronous=FULL");
    return s;
}
const QString& TUnsyncedCommits::postgresOff()
{
    static const QString s = QStringLiteral("SET synchronous_commit TO OFF");
    return s;
}
const QString& TUnsyncedCommits::postgresOn()
{
    static const QString s = QStringLiteral("SET synchronous_commit TO ON");
    return s;
}

TUnsyncedCommits::TUnsyncedCommits(TtData& data) : m_data(data)
{
    // Not connected: the unit of work connects with the waiting on, as every connection starts.
    if (!m_data.isConnected() || m_data.viewInDoubt())
        return;
    m_off = run(m_data, m_data.engine() == SqlEngine::PostgreSQL ? postgresOff() : sqliteOff());
}

TUnsyncedCommits::~TUnsyncedCommits()
{
    if (!m_off || !m_data.isConnected())
        return;
    const QString& on = m_data.engine() == SqlEngine::PostgreSQL ? postgresOn() : sqliteOn();
    // A connection left without waiting would make every later commit lazy: once more.
    if (!run(m_data, on))
        run(m_data, on);
}

} // namespace till
