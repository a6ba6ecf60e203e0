#pragma once
// The fault sweep's counter: the batches a flow commits on one connection, counted where the
// executor begins them, and one of them failed at its COMMIT, after it landed or before.
#include "core/DataUTIL.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace till::test {

class FailingDiskVfs;
class CommitCuttingProxy;

class CommitSweep {
public:
    enum class Means {
        Seam, // the connection's own fault seam (TtData::injectCommitFault), either engine
        Real, // SQLite: the WAL's sync (landed) or write (not landed) fails; PostgreSQL: the
        // link is cut at the COMMIT, after the server had it or before
    };
    // Counts on `data`; with Means::Real the connection is opened again through the failing
    // disk or the cutting proxy (attach), and back directly when the sweep ends.
    CommitSweep(TtData& data, Means means);
    ~CommitSweep();
    CommitSweep(const CommitSweep&) = delete;
    CommitSweep& operator=(const CommitSweep&) = delete;

    bool attach(QString& error);

    // Counting from now, nothing faulted.
    void count();
    // Counting from now, the `batch`th (from 1) failed at its COMMIT.
    void arm(int batch, bool landed);
    // Counting from now, the first batch with a statement that contains `sql` failed at its
    // COMMIT ("INSERT INTO DOCHeader": the batch that stores a document).
    void armWhere(const QString& sql, bool landed);
    // The batches begun since count() or arm().
    int batches() const { return m_begun; }
    // Whether the armed batch met its fault at the COMMIT (not refused before it).
    bool fired() const;
    // Nothing armed any more (the checks that follow commit as usual).
    void disarm();
    // Means::Real: while false, the database cannot be opened or reached again, so a faulted
    // COMMIT's outcome stays unknown.
    void setReachable(bool reachable);

    static const char* name(bool landed) { return landed ? "landed" : "not landed"; }

private:
    void begun();
    void fault();
    QString m_armSql;
    bool firedNow() const;
    void settle();
    TtData& m_data;
    Means m_means;
    int m_begun = 0;
    int m_armed = 0;
    bool m_landed = false;
    bool m_fired = false;
    bool m_settled = false;
    int m_failuresAtArm = 0;
    std::unique_ptr<FailingDiskVfs> m_disk;
    std::unique_ptr<CommitCuttingProxy> m_proxy;
    bool m_attached = false;
};

// The sweep itself: `flow` once unfaulted (counted on that run, after `warmUp` runs that
// are not), then once for each of its batches failed after it landed and once before;
// `judge` checks the run just made (named in `run`). `prepare` (may be empty) sets each run
// up before anything is counted or armed. Returns the batches counted.
int sweepFlow(CommitSweep& sweep, const std::function<void()>& prepare, const std::function<void()>& flow,
              const std::function<void(const std::string& run)>& judge, int warmUp = 1);

} // namespace till::test
