/* Runs under the writefault shim with WRITEFAULT_KIND=write, WRITEFAULT_NTH=2 and
 * WRITEFAULT_ERRNO=EIO: the second write of a file in the scope folder fails with EIO, the
 * others and everything outside the scope pass, and the counts reach the report at exit. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

static void expect(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "writefault_selftest: %s\n", what);
        ++failures;
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const char* folder = argv[1];
    char path[4096];
    char report[4096];
    snprintf(path, sizeof path, "%s/file", folder);
    snprintf(report, sizeof report, "%s.report", folder);
    mkdir(folder, 0755);
    unlink(report);
    int fd = open(path, O_CREAT | O_TRUNC | O_WRONLY, 0644);
    expect(fd >= 0, "the create outside the failing kind failed");
    expect(write(fd, "a", 1) == 1, "the first write failed");
    errno = 0;
    expect(write(fd, "b", 1) == -1 && errno == EIO, "the second write did not fail with EIO");
    expect(write(fd, "c", 1) == 1, "the third write failed");
    close(fd);
    /* Outside the scope nothing is counted or failed. */
    int outside = open("/dev/null", O_WRONLY);
    expect(write(outside, "d", 1) == 1, "a write outside the scope failed");
    close(outside);

    pid_t child = fork();
    if (child == 0) {
        exit(0); /* the child's exit writes the counts it inherited */
    }
    int status = 0;
    waitpid(child, &status, 0);
    FILE* in = fopen(report, "r");
    expect(in != NULL, "no report was written");
    if (in != NULL) {
        char kind[32];
        long seen = 0;
        long failed = 0;
        int found = 0;
        while (fscanf(in, "%31s %ld %ld", kind, &seen, &failed) == 3) {
            if (strcmp(kind, "write") == 0) {
                found = 1;
                expect(seen == 3 && failed == 1, "the report does not say 3 writes, 1 failed");
            }
        }
        fclose(in);
        expect(found, "the report names no writes");
    }
    return failures == 0 ? 0 : 1;
}
