#include "core/WalFrameBuffer.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace till {

namespace {

constexpr const char* kVfsName = "till-wal";
// Past this the gathered frames are written out before more are taken: a bulk fill's
// transaction would otherwise hold its whole WAL in memory.
constexpr size_t kMostGathered = size_t(1) << 20;
// The unix VFS writes at most 128 KiB less a byte in one call (and fails a longer write).
constexpr size_t kMostAtOnce = 31 * 4096;

struct GatheringFile {
    sqlite3_file base; // its methods: ours
    sqlite3_file* real = nullptr;
    bool ownsReal = false; // allocated apart: the VFS below needs more room than was set aside
    bool wal = false;
    sqlite3_filename databaseName = nullptr; // a database file: the name SQLite opened it by
    GatheringFile* partner = nullptr;        // a WAL's database file, a database file's WAL
    bool syncedCommits = false;              // a database file: its connection syncs every commit
    sqlite3_int64 start = 0;                 // a WAL: where the gathered bytes go in the file
    std::vector<char> gathered;
};

// The database files open, by the name SQLite opened each with: a WAL's name leads back to that
// very text (sqlite3_filename_database), one for each connection.
std::mutex& filesMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_map<const char*, GatheringFile*>& databaseFiles()
{
    static std::unordered_map<const char*, GatheringFile*> files;
    return files;
}

// The real file follows ours in the same allocation, aligned as SQLite aligns its own.
constexpr size_t kRealAt = (sizeof(GatheringFile) + 15) & ~size_t(15);

struct VfsState {
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods[4]{}; // by the real file's methods version
};
VfsState& state()
{
    static VfsState s;
    return s;
}

GatheringFile* of(sqlite3_file* f) { return reinterpret_cast<GatheringFile*>(f); }
sqlite3_file* realOf(sqlite3_file* f) { return of(f)->real; }

// The default VFS of the moment (a test's failing disk sits there), never this one.
sqlite3_vfs* below()
{
    sqlite3_vfs* v = sqlite3_vfs_find(nullptr);
    return v && v != &state().vfs ? v : sqlite3_vfs_find("unix");
}

int writeOut(GatheringFile* f)
{
    if (f->gathered.empty())
        return SQLITE_OK;
    int rc = SQLITE_OK;
    for (size_t done = 0; done < f->gathered.size() && rc == SQLITE_OK; done += kMostAtOnce)
        rc = f->real->pMethods->xWrite(f->real, f->gathered.data() + done,
                                       int(std::min(kMostAtOnce, f->gathered.size() - done)),
                                       f->start + sqlite3_int64(done));
    f->gathered.clear();
    return rc;
}

void release(GatheringFile* f)
{
    {
        std::lock_guard lock(filesMutex());
        if (f->databaseName) {
            auto& files = databaseFiles();
            const auto at = files.find(f->databaseName);
            if (at != files.end() && at->second == f)
                files.erase(at);
        }
        if (f->partner)
            f->partner->partner = nullptr;
        f->partner = nullptr;
    }
    if (f->ownsReal)
        sqlite3_free(f->real);
    f->~GatheringFile();
}

int fileClose(sqlite3_file* file)
{
    GatheringFile* f = of(file);
    int rc = writeOut(f);
    if (f->real->pMethods) {
        const int closed = f->real->pMethods->xClose(f->real);
        if (rc == SQLITE_OK)
            rc = closed;
    }
    release(f);
    return rc;
}
int fileRead(sqlite3_file* file, void* buf, int amount, sqlite3_int64 offset)
{
    // A page spilled earlier in the transaction is read back from the file.
    if (const int rc = writeOut(of(file)); rc != SQLITE_OK)
        return rc;
    return realOf(file)->pMethods->xRead(realOf(file), buf, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    GatheringFile* f = of(file);
    // A commit without a sync would be told to other connections with its frames still here.
    if (!f->wal || amount <= 0 || !f->partner || !f->partner->syncedCommits) {
        if (const int rc = writeOut(f); rc != SQLITE_OK)
            return rc;
        return f->real->pMethods->xWrite(f->real, data, amount, offset);
    }
    const auto held = sqlite3_int64(f->gathered.size());
    // A frame written again within the transaction (its checksum mended) lands in place.
    if (held > 0 && offset >= f->start && offset + amount <= f->start + held) {
        std::memcpy(f->gathered.data() + (offset - f->start), data, size_t(amount));
        return SQLITE_OK;
    }
    if (held == 0 || offset != f->start + held || size_t(held) + size_t(amount) > kMostGathered) {
        if (const int rc = writeOut(f); rc != SQLITE_OK)
            return rc;
        f->start = offset;
    }
    const auto* bytes = static_cast<const char*>(data);
    f->gathered.insert(f->gathered.end(), bytes, bytes + amount);
    return SQLITE_OK;
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    if (const int rc = writeOut(of(file)); rc != SQLITE_OK)
        return rc;
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
int fileSync(sqlite3_file* file, int flags)
{
    if (const int rc = writeOut(of(file)); rc != SQLITE_OK)
        return rc;
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    if (const int rc = writeOut(of(file)); rc != SQLITE_OK)
        return rc;
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}
int fileLock(sqlite3_file* file, int level) { return realOf(file)->pMethods->xLock(realOf(file), level); }
int fileUnlock(sqlite3_file* file, int level) { return realOf(file)->pMethods->xUnlock(realOf(file), level); }
int fileCheckReservedLock(sqlite3_file* file, int* out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}
// Whether a synchronous level syncs every commit's WAL (FULL and EXTRA do, NORMAL and OFF not).
bool syncsEveryCommit(const char* level)
{
    return sqlite3_stricmp(level, "full") == 0 || sqlite3_stricmp(level, "extra") == 0 || sqlite3_stricmp(level, "2") == 0 ||
           sqlite3_stricmp(level, "3") == 0;
}

int fileControl(sqlite3_file* file, int op, void* arg)
{
    GatheringFile* f = of(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    const int rc = f->real->pMethods->xFileControl(f->real, op, arg);
    // Every "PRAGMA synchronous = ..." that takes effect is shown to the database file first.
    if (op == SQLITE_FCNTL_PRAGMA && rc == SQLITE_NOTFOUND && !f->wal) {
        char** words = static_cast<char**>(arg);
        if (words[1] && words[2] && sqlite3_stricmp(words[1], "synchronous") == 0) {
            f->syncedCommits = syncsEveryCommit(words[2]);
            if (f->partner && !f->syncedCommits)
                if (const int written = writeOut(f->partner); written != SQLITE_OK)
                    return written;
        }
    }
    return rc;
}
int fileSectorSize(sqlite3_file* file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); }
int fileDeviceCharacteristics(sqlite3_file* file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}
int fileShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), page, size, extend, out);
}
int fileShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* file)
{
    // SQLite tells other connections of new frames right after this: none may be left here.
    // A commit that syncs wrote them at its sync, where a failure is told.
    GatheringFile* f = of(file);
    if (!f->wal && f->partner)
        writeOut(f->partner);
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}
int fileShmUnmap(sqlite3_file* file, int deleteFlag) { return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag); }
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* p)
{
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, p);
}

int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* real = below();
    auto* f = new (file) GatheringFile;
    f->base.pMethods = nullptr;
    f->wal = (flags & SQLITE_OPEN_WAL) != 0;
    if (size_t(real->szOsFile) <= size_t(vfs->szOsFile) - kRealAt) {
        f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealAt);
    } else {
        f->real = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        if (!f->real) {
            release(f);
            return SQLITE_NOMEM;
        }
        f->ownsReal = true;
    }
    f->real->pMethods = nullptr;
    const int rc = real->xOpen(real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes nothing whose open failed; the real file may still need it.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        release(f);
        return rc;
    }
    const int version = f->real->pMethods->iVersion;
    f->base.pMethods = &state().methods[version >= 1 && version <= 3 ? version : 1];
    std::lock_guard lock(filesMutex());
    if (flags & SQLITE_OPEN_MAIN_DB) {
        f->databaseName = name;
        databaseFiles()[name] = f;
    } else if (f->wal && name) {
        const auto at = databaseFiles().find(sqlite3_filename_database(name));
        if (at != databaseFiles().end() && !at->second->partner) {
            f->partner = at->second;
            at->second->partner = f;
        }
    }
    return SQLITE_OK;
}

// Everything but the open is the VFS below's own.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    sqlite3_vfs* real = below();
    return real->xDelete(real, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    sqlite3_vfs* real = below();
    return real->xAccess(real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    sqlite3_vfs* real = below();
    return real->xFullPathname(real, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    sqlite3_vfs* real = below();
    return real->xDlOpen(real, name);
}
void vfsDlError(sqlite3_vfs*, int size, char* out)
{
    sqlite3_vfs* real = below();
    real->xDlError(real, size, out);
}
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    sqlite3_vfs* real = below();
    return real->xDlSym(real, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle)
{
    sqlite3_vfs* real = below();
    real->xDlClose(real, handle);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    sqlite3_vfs* real = below();
    return real->xRandomness(real, size, out);
}
int vfsSleep(sqlite3_vfs*, int micros)
{
    sqlite3_vfs* real = below();
    return real->xSleep(real, micros);
}
int vfsCurrentTime(sqlite3_vfs*, double* out)
{
    sqlite3_vfs* real = below();
    return real->xCurrentTime(real, out);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    sqlite3_vfs* real = below();
    return real->xGetLastError ? real->xGetLastError(real, size, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    sqlite3_vfs* real = below();
    if (real->iVersion >= 2 && real->xCurrentTimeInt64)
        return real->xCurrentTimeInt64(real, out);
    double days = 0;
    const int rc = real->xCurrentTime(real, &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

bool registerVfs()
{
    if (sqlite3_initialize() != SQLITE_OK)
        return false;
    sqlite3_vfs* real = below();
    if (!real)
        return false;
    VfsState& s = state();
    for (int version = 1; version <= 3; ++version) {
        sqlite3_io_methods& m = s.methods[version];
        m.iVersion = version;
        m.xClose = fileClose;
        m.xRead = fileRead;
        m.xWrite = fileWrite;
        m.xTruncate = fileTruncate;
        m.xSync = fileSync;
        m.xFileSize = fileSize;
        m.xLock = fileLock;
        m.xUnlock = fileUnlock;
        m.xCheckReservedLock = fileCheckReservedLock;
        m.xFileControl = fileControl;
        m.xSectorSize = fileSectorSize;
        m.xDeviceCharacteristics = fileDeviceCharacteristics;
        if (version >= 2) {
            m.xShmMap = fileShmMap;
            m.xShmLock = fileShmLock;
            m.xShmBarrier = fileShmBarrier;
            m.xShmUnmap = fileShmUnmap;
        }
        if (version >= 3) {
            m.xFetch = fileFetch;
            m.xUnfetch = fileUnfetch;
        }
    }
    sqlite3_vfs& v = s.vfs;
    v.iVersion = 2;
    v.szOsFile = int(kRealAt) + real->szOsFile;
    v.mxPathname = real->mxPathname;
    v.zName = kVfsName;
    v.xOpen = vfsOpen;
    v.xDelete = vfsDelete;
    v.xAccess = vfsAccess;
    v.xFullPathname = vfsFullPathname;
    v.xDlOpen = vfsDlOpen;
    v.xDlError = vfsDlError;
    v.xDlSym = vfsDlSym;
    v.xDlClose = vfsDlClose;
    v.xRandomness = vfsRandomness;
    v.xSleep = vfsSleep;
    v.xCurrentTime = vfsCurrentTime;
    v.xGetLastError = vfsGetLastError;
    v.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    return sqlite3_vfs_register(&v, 0) == SQLITE_OK;
}

} // namespace

const char* sqliteWalBufferVfs()
{
    static const bool registered = registerVfs();
    return registered ? kVfsName : nullptr;
}

QString sqliteWalBufferUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?vfs=") +
           QLatin1String(kVfsName);
}

} // namespace till
