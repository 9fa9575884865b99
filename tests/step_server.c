/* Loaded into wineserver (LD_PRELOAD), which makes every rename, link and deletion of
 * the prefix's programs: after each one below KOLVARA_STEP_FOLDER, the step is appended
 * to KOLVARA_STEP_LOG ("N call path [path]") and the server waits, and with it every
 * program of the prefix, until the number in KOLVARA_STEP_GO reaches N. A test so sees
 * the folder exactly as each step left it and can kill the program there. The wait
 * ends by itself after a minute, so that a test that went away never hangs the server.
 * Without KOLVARA_STEP_GO the steps are only written down. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static long count;

/* The file's folder as it really is: the server reaches drive C: by more than one way
 * (drive_c, dosdevices/c:). The name itself stays as it was given. */
static int Canonical(const char* path, char* out) {
    if (!path) return 0;
    const char* slash = strrchr(path, '/');
    if (!slash) return 0;
    char folder[PATH_MAX], real[PATH_MAX];
    snprintf(folder, sizeof folder, "%.*s", (int)(slash - path), path);
    if (!realpath(folder, real)) return 0;
    snprintf(out, PATH_MAX, "%.3000s%.1000s", real, slash);
    return 1;
}

static int Below(const char* path) {
    const char* folder = getenv("KOLVARA_STEP_FOLDER");
    if (!folder || !path) return 0;
    size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == 0);
}

/* The server names files relative to folders it holds open; a step is told by its full path. */
static void FullPath(int dirfd, const char* path, char* full) {
    if (path[0] == '/' || dirfd == AT_FDCWD) {
        if (path[0] == '/')
            snprintf(full, PATH_MAX, "%s", path);
        else {
            char cwd[PATH_MAX];
            snprintf(full, PATH_MAX, "%.3000s/%.1000s", getcwd(cwd, sizeof cwd) ? cwd : ".", path);
        }
        return;
    }
    char link[64], folder[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(link, folder, sizeof folder - 1);
    folder[n > 0 ? n : 0] = 0;
    snprintf(full, PATH_MAX, "%.3000s/%.1000s", folder, path);
}

static long GoNumber(const char* file) {
    FILE* go = fopen(file, "r");
    if (!go) return -1;
    long number = -1;
    if (fscanf(go, "%ld", &number) != 1) number = -1;
    fclose(go);
    return number;
}

static void Step(const char* call, const char* given_from, const char* given_to) {
    char from_buffer[PATH_MAX], to_buffer[PATH_MAX];
    const char* from = Canonical(given_from, from_buffer) ? from_buffer : given_from;
    const char* to = Canonical(given_to, to_buffer) ? to_buffer : given_to;
    if (!Below(from) && !Below(to)) return;
    const char* log = getenv("KOLVARA_STEP_LOG");
    if (!log) return;
    struct stat seen;
    if (stat(log, &seen) != 0) count = 0; /* a new log: the steps of a new run */
    ++count;
    FILE* out = fopen(log, "a");
    if (out) {
        fprintf(out, "%ld %s %s%s%s\n", count, call, from ? from : "", to ? " " : "", to ? to : "");
        fclose(out);
    }
    const char* go = getenv("KOLVARA_STEP_GO");
    if (!go) return;
    for (int waited = 0; waited < 60000 / 5; ++waited) {
        long number = GoNumber(go);
        if (number < 0 || number >= count) return;
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
}

#define REAL(name)                 \
    static __typeof__(name)* real; \
    if (!real) real = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

int rename(const char* from, const char* to) {
    REAL(rename);
    int result = real(from, to);
    if (result == 0) Step("rename", from, to);
    return result;
}

/* A step of two names, each relative to a folder the server holds open. */
static void StepAt(const char* call, int fromfd, const char* from, int tofd, const char* to) {
    char a[PATH_MAX], b[PATH_MAX];
    FullPath(fromfd, from, a);
    FullPath(tofd, to, b);
    Step(call, a, b);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
    REAL(renameat);
    int result = real(fromfd, from, tofd, to);
    if (result == 0) StepAt("rename", fromfd, from, tofd, to);
    return result;
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
    REAL(renameat2);
    int result = real(fromfd, from, tofd, to, flags);
    if (result == 0) StepAt("rename", fromfd, from, tofd, to);
    return result;
}

int link(const char* from, const char* to) {
    REAL(link);
    int result = real(from, to);
    if (result == 0) Step("link", from, to);
    return result;
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
    REAL(linkat);
    int result = real(fromfd, from, tofd, to, flags);
    if (result == 0) StepAt("link", fromfd, from, tofd, to);
    return result;
}

int unlink(const char* path) {
    REAL(unlink);
    int result = real(path);
    if (result == 0) Step("unlink", path, NULL);
    return result;
}

int unlinkat(int dirfd, const char* path, int flags) {
    REAL(unlinkat);
    int result = real(dirfd, path, flags);
    if (result == 0) {
        char full[PATH_MAX];
        FullPath(dirfd, path, full);
        Step((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", full, NULL);
    }
    return result;
}

int rmdir(const char* path) {
    REAL(rmdir);
    int result = real(path);
    if (result == 0) Step("rmdir", path, NULL);
    return result;
}
