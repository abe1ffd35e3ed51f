/* writefault: an LD_PRELOAD shim that makes chosen file-system calls of a process fail, to see
 * how a program copes with a full or failing disk. Linux only.
 *
 * Calls are grouped in four kinds:
 *   write   write, pwrite, pwrite64, writev, pwritev
 *   rename  rename, renameat, renameat2
 *   fsync   fsync, fdatasync, syncfs
 *   create  open, open64, openat, openat64 with O_CREAT, creat, mkdir, mkdirat
 *
 * Environment:
 *   WRITEFAULT_SCOPE   only calls on paths starting with this prefix are counted and may fail
 *                      (the files behind descriptors are found through /proc/self/fd); unset:
 *                      every call on a regular file or folder path
 *   WRITEFAULT_KIND    the kind that fails (write, rename, fsync, create or all); unset: none
 *   WRITEFAULT_NTH     fail only the Nth counted call of that kind (from 1)
 *   WRITEFAULT_AFTER   fail every counted call of that kind after the first N
 *   WRITEFAULT_PATH    fail only calls whose path contains this text (with NTH / AFTER: counted
 *                      among those calls)
 *   WRITEFAULT_ERRNO   ENOSPC (default) or EIO
 *   WRITEFAULT_REPORT  at exit, append "KIND COUNT FAILED" lines for each kind to this file
 *
 * Without NTH, AFTER or PATH, every counted call of the kind fails. Calls on descriptors that are
 * not files (sockets, pipes, terminals) are never counted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum Kind { KindWrite, KindRename, KindFsync, KindCreate, KindCount };

static const char* const kKindNames[KindCount] = {"write", "rename", "fsync", "create"};

static atomic_long g_seen[KindCount];
static atomic_long g_failed[KindCount];

struct Settings {
    int ready;
    const char* scope;
    size_t scopeLength;
    int kind; /* -1 none, KindCount all */
    long nth;
    long after;
    const char* pathPart;
    int error;
    const char* report;
};

static struct Settings g_settings;

static long numberFrom(const char* name) {
    const char* text = getenv(name);
    if (text == NULL || *text == '\0') {
        return -1;
    }
    return strtol(text, NULL, 10);
}

static void readSettings(void) {
    if (g_settings.ready) {
        return;
    }
    struct Settings s;
    memset(&s, 0, sizeof s);
    s.scope = getenv("WRITEFAULT_SCOPE");
    s.scopeLength = s.scope != NULL ? strlen(s.scope) : 0;
    s.kind = -1;
    const char* kind = getenv("WRITEFAULT_KIND");
    if (kind != NULL) {
        if (strcmp(kind, "all") == 0) {
            s.kind = KindCount;
        }
        for (int k = 0; k < KindCount; ++k) {
            if (strcmp(kind, kKindNames[k]) == 0) {
                s.kind = k;
            }
        }
    }
    s.nth = numberFrom("WRITEFAULT_NTH");
    s.after = numberFrom("WRITEFAULT_AFTER");
    s.pathPart = getenv("WRITEFAULT_PATH");
    if (s.pathPart != NULL && *s.pathPart == '\0') {
        s.pathPart = NULL;
    }
    const char* error = getenv("WRITEFAULT_ERRNO");
    s.error = error != NULL && strcmp(error, "EIO") == 0 ? EIO : ENOSPC;
    s.report = getenv("WRITEFAULT_REPORT");
    s.ready = 1;
    g_settings = s;
}

static int inScope(const char* path) {
    if (path == NULL) {
        return 0;
    }
    if (g_settings.scope == NULL) {
        return 1;
    }
    return strncmp(path, g_settings.scope, g_settings.scopeLength) == 0;
}

/* The path of an open descriptor, or 0 when it is not a file or folder. */
static int pathOfDescriptor(int fd, char* path, size_t size) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return 0;
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, size - 1);
    if (n <= 0) {
        return 0;
    }
    path[n] = '\0';
    return 1;
}

/* A path given relative to a folder descriptor, made absolute. */
static const char* absolutePath(int dirfd, const char* path, char* buffer, size_t size) {
    if (path == NULL) {
        return NULL;
    }
    if (path[0] == '/') {
        return path;
    }
    char folder[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (getcwd(folder, sizeof folder) == NULL) {
            return path;
        }
    } else if (!pathOfDescriptor(dirfd, folder, sizeof folder)) {
        return path;
    }
    snprintf(buffer, size, "%s/%s", folder, path);
    return buffer;
}

/* Counts one call of the kind on that path; true when it is to fail (errno is then set). */
static int shouldFail(int kind, const char* path) {
    readSettings();
    if (!inScope(path)) {
        return 0;
    }
    long index = atomic_fetch_add(&g_seen[kind], 1) + 1;
    const struct Settings* s = &g_settings;
    if (s->kind != kind && s->kind != KindCount) {
        return 0;
    }
    if (s->pathPart != NULL) {
        if (strstr(path, s->pathPart) == NULL) {
            return 0;
        }
        /* Among the matching calls, counted on their own. */
        static atomic_long matching[KindCount];
        index = atomic_fetch_add(&matching[kind], 1) + 1;
    }
    int fail = 1;
    if (s->nth > 0) {
        fail = index == s->nth;
    } else if (s->after >= 0) {
        fail = index > s->after;
    }
    if (fail) {
        atomic_fetch_add(&g_failed[kind], 1);
        errno = s->error;
    }
    return fail;
}

static int descriptorShouldFail(int kind, int fd) {
    char path[PATH_MAX];
    if (!pathOfDescriptor(fd, path, sizeof path)) {
        return 0;
    }
    return shouldFail(kind, path);
}

/* The next definition of the function (the C library's). */
#define REAL(name)                                                \
    static __typeof__(name)* real_##name;                         \
    if (real_##name == NULL) {                                    \
        real_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name); \
    }

ssize_t write(int fd, const void* data, size_t size) {
    REAL(write);
    /* Standard output and error are never files worth failing; skipping them keeps logs. */
    if (fd > 2 && descriptorShouldFail(KindWrite, fd)) {
        return -1;
    }
    return real_write(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    REAL(pwrite);
    if (descriptorShouldFail(KindWrite, fd)) {
        return -1;
    }
    return real_pwrite(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    REAL(pwrite64);
    if (descriptorShouldFail(KindWrite, fd)) {
        return -1;
    }
    return real_pwrite64(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    REAL(writev);
    if (fd > 2 && descriptorShouldFail(KindWrite, fd)) {
        return -1;
    }
    return real_writev(fd, parts, count);
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t offset) {
    REAL(pwritev);
    if (descriptorShouldFail(KindWrite, fd)) {
        return -1;
    }
    return real_pwritev(fd, parts, count, offset);
}

int rename(const char* from, const char* to) {
    REAL(rename);
    char buffer[2 * PATH_MAX];
    if (shouldFail(KindRename, absolutePath(AT_FDCWD, to, buffer, sizeof buffer))) {
        return -1;
    }
    return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL(renameat);
    char buffer[2 * PATH_MAX];
    if (shouldFail(KindRename, absolutePath(toDir, to, buffer, sizeof buffer))) {
        return -1;
    }
    return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    REAL(renameat2);
    char buffer[2 * PATH_MAX];
    if (shouldFail(KindRename, absolutePath(toDir, to, buffer, sizeof buffer))) {
        return -1;
    }
    return real_renameat2(fromDir, from, toDir, to, flags);
}

int fsync(int fd) {
    REAL(fsync);
    if (descriptorShouldFail(KindFsync, fd)) {
        return -1;
    }
    return real_fsync(fd);
}

int fdatasync(int fd) {
    REAL(fdatasync);
    if (descriptorShouldFail(KindFsync, fd)) {
        return -1;
    }
    return real_fdatasync(fd);
}

int syncfs(int fd) {
    REAL(syncfs);
    if (descriptorShouldFail(KindFsync, fd)) {
        return -1;
    }
    return real_syncfs(fd);
}

static int createShouldFail(int dirfd, const char* path, int flags) {
    if ((flags & O_CREAT) == 0) {
        return 0;
    }
    char buffer[2 * PATH_MAX];
    return shouldFail(KindCreate, absolutePath(dirfd, path, buffer, sizeof buffer));
}

static mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    REAL(open);
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (createShouldFail(AT_FDCWD, path, flags)) {
        return -1;
    }
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    REAL(open64);
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (createShouldFail(AT_FDCWD, path, flags)) {
        return -1;
    }
    return real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    REAL(openat);
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (createShouldFail(dirfd, path, flags)) {
        return -1;
    }
    return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    REAL(openat64);
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (createShouldFail(dirfd, path, flags)) {
        return -1;
    }
    return real_openat64(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    REAL(creat);
    if (createShouldFail(AT_FDCWD, path, O_CREAT)) {
        return -1;
    }
    return real_creat(path, mode);
}

int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    if (createShouldFail(AT_FDCWD, path, O_CREAT)) {
        return -1;
    }
    return real_mkdir(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    REAL(mkdirat);
    if (createShouldFail(dirfd, path, O_CREAT)) {
        return -1;
    }
    return real_mkdirat(dirfd, path, mode);
}

__attribute__((destructor)) static void writeReport(void) {
    readSettings();
    if (g_settings.report == NULL) {
        return;
    }
    FILE* out = fopen(g_settings.report, "a");
    if (out == NULL) {
        return;
    }
    for (int k = 0; k < KindCount; ++k) {
        fprintf(out, "%s %ld %ld\n", kKindNames[k], atomic_load(&g_seen[k]),
                atomic_load(&g_failed[k]));
    }
    fclose(out);
}
