#include "engine/storage/DurableFileCalls.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#if defined(__ANDROID__)
#include <android/api-level.h>
#endif

namespace engine {

namespace {

// Whether the Android release the app runs on lets the call through (always, off Android).
bool offeredFrom(int androidApiLevel) {
#if defined(__ANDROID__)
    static const int release = android_get_device_api_level();
    return release >= androidApiLevel;
#else
    (void)androidApiLevel;
    return true;
#endif
}

constexpr int kAndroidRenameat2 = 30;
constexpr int kAndroidSyncfs = 28;
constexpr int kAndroidSyncFileRange = 26;

}  // namespace

namespace DurableFileCalls {

bool exchangePaths(const char* a, const char* b) {
#if defined(SYS_renameat2)
    if (offeredFrom(kAndroidRenameat2)) {
        constexpr unsigned kRenameExchange = 2;  // RENAME_EXCHANGE
        return ::syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, kRenameExchange) == 0;
    }
#else
    (void)a;
    (void)b;
#endif
    errno = ENOSYS;
    return false;
}

bool flushFileSystem(int fd) {
#if defined(SYS_syncfs)
    if (offeredFrom(kAndroidSyncfs)) {
        return ::syscall(SYS_syncfs, fd) == 0;
    }
#endif
    (void)fd;
    ::sync();
    return true;
}

// sync_file_range is declared by Android's C library only for apps built for Android 8 and
// later; a build for older releases takes the fallbacks.
#if !defined(__ANDROID__) || __ANDROID_API__ >= 26
#define TANDORIX_HAVE_SYNC_FILE_RANGE 1
#endif

void startWriteBack(int fd) {
#if defined(TANDORIX_HAVE_SYNC_FILE_RANGE)
    if (offeredFrom(kAndroidSyncFileRange)) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#else
    (void)fd;
#endif
}

bool waitForWriteBack(int fd) {
#if defined(TANDORIX_HAVE_SYNC_FILE_RANGE)
    if (offeredFrom(kAndroidSyncFileRange)) {
        return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE) == 0;
    }
#endif
    return ::fdatasync(fd) == 0;
}

}  // namespace DurableFileCalls

}  // namespace engine
