/*
 * Counts the batches a flow begins on one connection and makes a chosen one fail at its COMMIT. A
 * statement tap sees each BEGIN IMMEDIATE and raises the counter; when it reaches the armed
 * number, the fault is handed to the connection's seam, the failing disk or the cutting proxy.
 * sweepFlow runs a flow unfaulted to learn the count, then twice for each batch, landed and not
 * landed. With Means::Real, attach must have succeeded before the first run, since it creates the
 * disk or proxy that carries the fault.
 */
#include "support/CommitSweep.h"

#include "core/StatementTap.h"
#include "support/CommitCuttingProxy.h"
#include "support/FailingDiskVfs.h"

#include <gtest/gtest.h>

namespace till::test {

CommitSweep::CommitSweep(TtData& data, Means means) : m_data(data), m_means(means)
{
    sfg_SetStatementTap(m_data, [this](const SqlStatement& s) {
        if (s.sql() == QLatin1String("BEGIN IMMEDIATE"))
            begun();
        else if (!m_armSql.isEmpty() && m_armed == 0 && m_begun > 0 &&
                 s.sql().contains(m_armSql, Qt::CaseInsensitive)) {
            // The batch's BEGIN is already counted, so the running batch becomes the armed one: a
            // match in the third batch sets 3. From then on m_armed is no longer 0, so later
            // matches arm nothing.
            m_armed = m_begun;
            fault();
        }
    });
}

CommitSweep::~CommitSweep()
{
    // The tap's lambda holds `this`, so it goes first; left in place, a later statement on the
    // connection would call into a destroyed object.
    sfg_SetStatementTap(m_data, {});
    m_data.injectCommitFault(TtData::CommitFault::None);
    if (m_attached) {
        // Back on the database directly, before the disk or the proxy goes.
        m_data.CloseDB_TIL();
        m_data.connectWith(Glob().TillDb, false);
    }
}

bool CommitSweep::attach(QString& error)
{
    if (m_means != Means::Real)
        return true;
    TillDbSettings settings = Glob().TillDb;
    if (m_data.engine() == SqlEngine::PostgreSQL) {
        m_proxy = std::make_unique<CommitCuttingProxy>(settings.Server, settings.Port.toInt());
        if (m_proxy->port() == 0) {
            error = QStringLiteral("the cutting proxy could not listen");
            return false;
        }
        settings.Server = QStringLiteral("127.0.0.1");
        settings.Port = QString::number(m_proxy->port());
    } else {
        m_disk = std::make_unique<FailingDiskVfs>();
        if (!m_disk->registered()) {
            error = QStringLiteral("the failing disk could not be registered");
            return false;
        }
    }
    // The connection opened again goes through the disk or the proxy.
    m_data.CloseDB_TIL();
    // Set before connecting, so the destructor restores the direct connection even when this one
    // fails to open.
    m_attached = true;
    if (!m_data.connectWith(settings, false)) {
        error = Glob().LastErrorText;
        return false;
    }
    return true;
}

void CommitSweep::count() { arm(0, false); }

void CommitSweep::armWhere(const QString& sql, bool landed)
{
    arm(0, landed);
    // Stored after arm(), which clears it.
    m_armSql = sql;
}

void CommitSweep::arm(int batch, bool landed)
{
    disarm();
    m_armSql.clear();
    m_begun = 0;
    m_armed = batch;
    m_landed = landed;
    m_fired = false;
    m_settled = false;
    // The disk's failure count keeps running across arms, so a hit is told by the difference: 2
    // here and 3 later means this arm's fault was met.
    m_failuresAtArm = m_disk ? m_disk->failures() : 0;
}

void CommitSweep::disarm()
{
    // The outcome must be read first: arming the proxy with None also clears its cut flag, and a
    // fault already met would then look missed.
    settle();
    m_data.injectCommitFault(TtData::CommitFault::None);
    if (m_disk)
        m_disk->failNext(FailingDiskVfs::Fault::None, 0);
    if (m_proxy)
        m_proxy->arm(CommitCuttingProxy::Cut::None);
}

void CommitSweep::setReachable(bool reachable)
{
    if (m_disk)
        m_disk->refuseOpens(!reachable);
    if (m_proxy)
        m_proxy->setReachable(reachable);
}

void CommitSweep::settle()
{
    // Whether the armed batch met its fault is read once it is over, before anything is reset.
    if (m_armed > 0 && m_begun >= m_armed && !m_settled) {
        m_fired = firedNow();
        m_settled = true;
    }
}

bool CommitSweep::firedNow() const
{
    if (m_disk)
        return m_disk->failures() > m_failuresAtArm;
    if (m_proxy)
        return m_proxy->cut();
    // On the seam, no pending fault reads as met, which would also hold before one is injected;
    // both callers therefore check first that the armed batch has begun.
    return !m_data.commitFaultPending();
}

bool CommitSweep::fired() const
{
    if (m_settled)
        return m_fired;
    return m_armed > 0 && m_begun == m_armed && firedNow();
}

void CommitSweep::begun()
{
    // The armed batch is over: a fault it did not meet (refused before its COMMIT) must not
    // fall on this one.
    if (m_armed > 0 && m_begun == m_armed)
        disarm();
    // With batch 2 armed, the third BEGIN finds the counter at 2, disarms, and only then moves it
    // to 3.
    ++m_begun;
    if (m_begun == m_armed)
        fault();
}

void CommitSweep::fault()
{
    if (m_means == Means::Seam) {
        m_data.injectCommitFault(m_landed ? TtData::CommitFault::AfterCommit : TtData::CommitFault::AfterRollback);
    } else if (m_disk) {
        m_disk->failNext(m_landed ? FailingDiskVfs::Fault::WalSync : FailingDiskVfs::Fault::WalWrite);
    } else if (m_proxy) {
        m_proxy->arm(m_landed ? CommitCuttingProxy::Cut::AfterCommitSent : CommitCuttingProxy::Cut::BeforeCommitSent);
    }
}

int sweepFlow(CommitSweep& sweep, const std::function<void()>& prepare, const std::function<void()>& flow,
              const std::function<void(const std::string& run)>& judge, int warmUp)
{
    // Disarming comes before prepare(), so that the commits made while setting up cannot meet a
    // fault left from the run before.
    const auto ready = [&] {
        sweep.disarm();
        if (prepare)
            prepare();
    };
    for (int i = 0; i < warmUp; ++i) {
        ready();
        sweep.count();
        flow();
        judge("unfaulted, warming up");
    }
    ready();
    sweep.count();
    flow();
    // Read before judge(), whose own batches on this connection would raise the counter.
    const int batches = sweep.batches();
    judge("unfaulted");
    EXPECT_GE(batches, 1) << "the flow commits nothing";
    // A flow of 3 batches gives 6 faulted runs, each prepared afresh.
    for (int batch = 1; batch <= batches; ++batch)
        for (const bool landed : {true, false}) {
            const std::string run =
                "batch " + std::to_string(batch) + " of " + std::to_string(batches) + ", " + CommitSweep::name(landed);
            ready();
            sweep.arm(batch, landed);
            flow();
            EXPECT_TRUE(sweep.fired()) << run << ": the fault never reached its COMMIT";
            sweep.disarm();
            judge(run);
        }
    return batches;
}

} // namespace till::test
