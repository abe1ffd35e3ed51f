// SqliteFaultVfs: while one exists, SQLite's default file layer is wrapped so that the store's
// file fails the way a failing device makes it fail: opened read-only (as SQLite does when its
// create of the file fails) or refusing every write (a full disk). For the store's tests.
#pragma once

#include <sqlite3.h>

namespace testsupport {

// Registers a copy of the default VFS as the new default, with only xOpen replaced. Files opened
// through it get a method table that forwards to the real file, apart from writes while failWrites
// is set. All state is static, so only one instance may exist at a time: a second would find the
// first as the default and take it for the real layer.
class SqliteFaultVfs {
  public:
    SqliteFaultVfs() {
        // Must run before the registration below, or the lookup would return the wrapper itself
        // and open would call itself without end.
        real() = sqlite3_vfs_find(nullptr);
        vfs() = *real();
        vfs().zName = "fault";
        // SQLite allocates this many bytes for each file handle, so it has to hold our File
        // followed by the real layer's own handle. With a 16-byte File and a real handle of 120
        // bytes, that is 136.
        vfs().szOsFile = static_cast<int>(sizeof(File)) + real()->szOsFile;
        vfs().xOpen = &open;
        vfs().pNext = nullptr;
        sqlite3_vfs_register(&vfs(), 1);
    }
    ~SqliteFaultVfs() {
        sqlite3_vfs_unregister(&vfs());
        // The switches are static and outlive the object; clearing them lets the next instance
        // start without faults.
        faults() = Faults();
    }
    SqliteFaultVfs(const SqliteFaultVfs&) = delete;
    SqliteFaultVfs& operator=(const SqliteFaultVfs&) = delete;

    struct Faults {
        bool openMainReadOnly = false;  // database files open read-only
        bool failWrites = false;        // every write reports a full disk
    };
    static Faults& faults() {
        static Faults current;
        return current;
    }

  private:
    struct File {
        // Has to stay the first member: SQLite passes a sqlite3_file pointer, which inner() casts
        // back to File.
        sqlite3_file base;
        sqlite3_file* real;
    };

    static sqlite3_vfs*& real() {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_vfs& vfs() {
        // Static storage, because SQLite keeps the pointer for as long as the VFS is registered.
        static sqlite3_vfs wrapper;
        return wrapper;
    }
    static sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags) {
        File* wrapped = reinterpret_cast<File*>(file);
        // The real handle lives in the same allocation, directly behind File, so it needs no
        // freeing of its own.
        wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
        // Only main database files are affected; journals and temporary files keep their flags. A
        // request for read-write plus create becomes read-only, so a missing file is not created
        // either.
        if (faults().openMainReadOnly && (flags & SQLITE_OPEN_MAIN_DB)) {
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
        const int rc = real()->xOpen(real(), name, wrapped->real, flags, outFlags);
        // SQLite calls xClose whenever pMethods is set, even after a failed open. Mirroring the
        // real handle's null keeps it from closing a file that was never opened.
        wrapped->base.pMethods = wrapped->real->pMethods ? &methods() : nullptr;
        return rc;
    }

    static const sqlite3_io_methods& methods() {
        // The entries are positional and must follow the order of sqlite3_io_methods. Version 3
        // announces the shared-memory and xFetch/xUnfetch entries, so the wrapped file has to
        // provide them too.
        static const sqlite3_io_methods table = {
            3,
            [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); },
            [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
                return inner(f)->pMethods->xRead(inner(f), data, amount, offset);
            },
            [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
                // Checked on each write, so a test can open and fill a database normally and set
                // the fault afterwards. The real file is not touched by a refused write; reads,
                // truncates and syncs still go through.
                if (faults().failWrites) {
                    return SQLITE_FULL;
                }
                return inner(f)->pMethods->xWrite(inner(f), data, amount, offset);
            },
            [](sqlite3_file* f, sqlite3_int64 size) {
                return inner(f)->pMethods->xTruncate(inner(f), size);
            },
            [](sqlite3_file* f, int flags) { return inner(f)->pMethods->xSync(inner(f), flags); },
            [](sqlite3_file* f, sqlite3_int64* size) {
                return inner(f)->pMethods->xFileSize(inner(f), size);
            },
            [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xLock(inner(f), lock); },
            [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xUnlock(inner(f), lock); },
            [](sqlite3_file* f, int* out) {
                return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
            },
            [](sqlite3_file* f, int op, void* arg) {
                return inner(f)->pMethods->xFileControl(inner(f), op, arg);
            },
            [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); },
            [](sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); },
            [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return inner(f)->pMethods->xShmMap(inner(f), page, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) {
                return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
            },
            [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); },
            [](sqlite3_file* f, int deleteFlag) {
                return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag);
            },
            [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
                return inner(f)->pMethods->xFetch(inner(f), offset, amount, out);
            },
            [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
                return inner(f)->pMethods->xUnfetch(inner(f), offset, page);
            },
        };
        return table;
    }
};

}  // namespace testsupport
