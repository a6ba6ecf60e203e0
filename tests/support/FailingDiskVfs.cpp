/*
 * Lays a thin SQLite VFS over the default one and fails WAL writes, WAL syncs or database opens on
 * request. shimOpen wraps each file in a ShimFile, and the other shim functions hand their calls
 * to the real file inside it, writes and syncs only after takeFault has let them pass. The armed
 * fault and the counters sit in one static DiskState, shared by all FailingDiskVfs objects and
 * reset when one is constructed. A connection must be opened while the shim is the default VFS to
 * go through it.
 */
#include "support/FailingDiskVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace till::test {

namespace {

struct DiskState {
    // Found by the first construction that succeeds in looking it up and kept from then on, so the
    // shim is built once and later objects only register it again.
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs shim{};
    sqlite3_io_methods methods{};
    std::atomic<int> fault{0}; // FailingDiskVfs::Fault
    std::atomic<int> remaining{0};
    std::atomic<int> failures{0};
    std::atomic<bool> refuseOpens{false};
    std::atomic<int> refused{0};
    std::atomic<int> walWrites{0};
    std::atomic<int> sharedLocks{0};
};

DiskState& disk()
{
    static DiskState state;
    return state;
}

// The shim's file: the default VFS's own file follows it in the same allocation.
struct ShimFile {
    // Must stay the first member: SQLite passes a sqlite3_file pointer, which the shim functions
    // cast back to ShimFile.
    sqlite3_file base;
    sqlite3_file* real;
    bool wal;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

bool takeFault(sqlite3_file* f, FailingDiskVfs::Fault kind)
{
    DiskState& d = disk();
    if (!reinterpret_cast<ShimFile*>(f)->wal || d.fault.load() != int(kind))
        return false;
    // fetch_sub returns the value before the subtraction. With a count of 1 the first call gets 1
    // and fails the operation; the next gets 0, puts the counter back from -1 to 0 and lets the
    // operation through.
    if (d.remaining.fetch_sub(1) <= 0) {
        d.remaining.store(0);
        return false;
    }
    ++d.failures;
    return true;
}

int shimClose(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int shimRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
}
int shimWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    if (takeFault(f, FailingDiskVfs::Fault::WalWrite))
        return SQLITE_IOERR_WRITE;
    // Only writes passed on to the real file are counted, not those failed above.
    if (reinterpret_cast<ShimFile*>(f)->wal)
        ++disk().walWrites;
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
int shimSync(sqlite3_file* f, int flags)
{
    if (takeFault(f, FailingDiskVfs::Fault::WalSync))
        return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int shimLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int shimUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int shimCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int shimFileControl(sqlite3_file* f, int op, void* arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int shimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    // Counted before the real lock is tried, so an attempt that ends in SQLITE_BUSY counts too.
    // Unlocks and exclusive locks carry other flags and do not.
    if (flags == (SQLITE_SHM_LOCK | SQLITE_SHM_SHARED))
        ++disk().sharedLocks;
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int shimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p);
}

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    DiskState& d = disk();
    auto* f = reinterpret_cast<ShimFile*>(file);
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the real
    // file is open.
    f->base.pMethods = nullptr;
    // The first byte behind the ShimFile; the room for it comes from the szOsFile set in setUp.
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->real->pMethods = nullptr;
    f->wal = (flags & SQLITE_OPEN_WAL) != 0;
    // Only the main database file is refused; WAL and journal files open as usual.
    if ((flags & SQLITE_OPEN_MAIN_DB) && d.refuseOpens.load()) {
        ++d.refused;
        return SQLITE_CANTOPEN;
    }
    const int rc = d.real->xOpen(d.real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The real file may need closing even when its open failed.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->real->pMethods = nullptr;
        return rc;
    }
    // The shim offers what the real file offers, no more.
    d.methods.iVersion = f->real->pMethods->iVersion;
    f->base.pMethods = &d.methods;
    return SQLITE_OK;
}

void setUp(DiskState& d)
{
    d.methods = sqlite3_io_methods{};
    // Version 3 is the one that includes xFetch and xUnfetch; shimOpen replaces the number with
    // the real file's.
    d.methods.iVersion = 3;
    d.methods.xClose = shimClose;
    d.methods.xRead = shimRead;
    d.methods.xWrite = shimWrite;
    d.methods.xTruncate = shimTruncate;
    d.methods.xSync = shimSync;
    d.methods.xFileSize = shimFileSize;
    d.methods.xLock = shimLock;
    d.methods.xUnlock = shimUnlock;
    d.methods.xCheckReservedLock = shimCheckReservedLock;
    d.methods.xFileControl = shimFileControl;
    d.methods.xSectorSize = shimSectorSize;
    d.methods.xDeviceCharacteristics = shimDeviceCharacteristics;
    d.methods.xShmMap = shimShmMap;
    d.methods.xShmLock = shimShmLock;
    d.methods.xShmBarrier = shimShmBarrier;
    d.methods.xShmUnmap = shimShmUnmap;
    d.methods.xFetch = shimFetch;
    d.methods.xUnfetch = shimUnfetch;
    // Everything but opening is the default VFS's own.
    d.shim = *d.real;
    d.shim.zName = "till-failing-disk";
    d.shim.pNext = nullptr;
    // SQLite allocates this many bytes for each file, so both structures must fit: with a ShimFile
    // of 24 bytes and a real file of 120 it is 144. Anything less would let the real VFS write
    // past the end.
    d.shim.szOsFile = int(sizeof(ShimFile)) + d.real->szOsFile;
    d.shim.xOpen = shimOpen;
}
} // namespace

FailingDiskVfs::FailingDiskVfs()
{
    DiskState& d = disk();
    d.fault = int(Fault::None);
    d.remaining = 0;
    d.failures = 0;
    d.refuseOpens = false;
    d.refused = 0;
    d.walWrites = 0;
    d.sharedLocks = 0;
    // Makes sure SQLite has registered its built-in VFSes before the default is looked up. On this
    // or any later early return, registered() stays false.
    if (sqlite3_initialize() != SQLITE_OK)
        return;
    if (!d.real) {
        sqlite3_vfs* current = sqlite3_vfs_find(nullptr);
        // Wrapping the shim in itself would make each call recurse without end.
        if (!current || std::strcmp(current->zName, "till-failing-disk") == 0)
            return;
        d.real = current;
        setUp(d);
    }
    // The 1 makes it the default. Registering a VFS that is already registered is allowed and just
    // changes which one is the default.
    m_registered = sqlite3_vfs_register(&d.shim, 1) == SQLITE_OK;
}

FailingDiskVfs::~FailingDiskVfs()
{
    DiskState& d = disk();
    // Connections still open through the shim keep using it, so nothing may stay armed for them.
    d.fault = int(Fault::None);
    d.remaining = 0;
    d.refuseOpens = false;
    // Files opened through the shim may outlive it: it stays registered, only no longer the default.
    if (m_registered)
        sqlite3_vfs_register(d.real, 1);
}

// Replaces what was armed before rather than adding to it: two calls with a count of 1 fail one
// operation, not two, if none came between them.
void FailingDiskVfs::failNext(Fault fault, int count)
{
    disk().fault = int(fault);
    disk().remaining = count;
}

void FailingDiskVfs::refuseOpens(bool refuse) { disk().refuseOpens = refuse; }
int FailingDiskVfs::failures() const { return disk().failures; }
int FailingDiskVfs::refusedOpens() const { return disk().refused; }
int FailingDiskVfs::walWrites() const { return disk().walWrites; }
int FailingDiskVfs::sharedLocks() const { return disk().sharedLocks; }

} // namespace till::test
