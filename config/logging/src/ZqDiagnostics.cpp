/*
 * Builds the time stamp of diagnostic lines and writes whole diagnostic files. zqDiagnosticFile
 * makes a path under ZQ_DIAGNOSTIC_DIR and hands it to zqDiagnosticOpen, whose stream the caller
 * has to close.
 */
#include "ZqDiagnostics.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "ZqMutex.h"

void zqDiagnosticStamp(char* out, size_t size) {
    struct timespec now = {};
    zqGetTime(&now);
    struct tm local = {};
    localtime_r(&now.tv_sec, &local);
    // tm_mon counts from 0, hence the + 1, and 987654321 ns divided by 10000000 gives the
    // hundredths 98.
    snprintf(out, size, "%02d/%02d %02d:%02d:%02d.%02ld [%u]", local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 10000000L,
             static_cast<unsigned>(zqKernelThreadId()));
}

int zqKernelThreadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

FILE* zqDiagnosticOpen(const char* path, bool append) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW |
                                  (append ? O_APPEND : O_TRUNC),
                        0644);
    if (fd < 0) return nullptr;
    FILE* out = fdopen(fd, append ? "a" : "w");
    // A failed fdopen has not taken over the descriptor, so it is closed here.
    if (!out) close(fd);
    return out;
}

void zqDiagnosticFile(const char* name, const char* text, bool append) {
    char path[256];
    snprintf(path, sizeof path, "%s/%s", ZQ_DIAGNOSTIC_DIR, name);
    FILE* out = zqDiagnosticOpen(path, append);
    if (!out) return;
    fputs(text, out);
    fclose(out);
}
