#pragma once

namespace till::test {

// A disk that fails on demand, for SQLite only: a VFS over the default one, made the default
// while it lives, so connections opened meanwhile read and write through it. Armed, it fails
// the next writes or syncs of a WAL file with an I/O error, as a disk whose sync fails does
// (what was written stays readable, as in the page cache), and it can refuse to open a
// database file. PostgreSQL keeps its files on the server's disk: there it has no effect.
class FailingDiskVfs {
public:
    enum class Fault {
        None,
        WalSync, // the WAL's sync fails: the frames are in the file, the commit says it failed
        WalWrite, // the WAL's write fails: nothing of the commit reaches the file
    };
    FailingDiskVfs();
    ~FailingDiskVfs();
    FailingDiskVfs(const FailingDiskVfs&) = delete;
    FailingDiskVfs& operator=(const FailingDiskVfs&) = delete;

    bool registered() const { return m_registered; }
    // The next `count` WAL syncs (or writes) fail.
    void failNext(Fault fault, int count = 1);
    // While set, opening a database file fails as an unreadable disk would.
    void refuseOpens(bool refuse);
    // How many operations it failed, and how many database files it refused to open.
    int failures() const;
    int refusedOpens() const;
    // The writes made to WAL files through it.
    int walWrites() const;
    // The shared locks taken on the WAL's index (a read transaction takes one).
    int sharedLocks() const;

private:
    bool m_registered = false;
};

} // namespace till::test
