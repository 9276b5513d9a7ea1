#include "ZqDiagnostics.h"

#include <cstdio>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

#include "ZqMutex.h"

void zqDiagnosticStamp(char* out, size_t size) {
    struct timespec now = {};
    zqGetTime(&now);
    struct tm local = {};
    localtime_r(&now.tv_sec, &local);
    snprintf(out, size, "%02d/%02d %02d:%02d:%02d.%02ld [%u]", local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 10000000L,
             static_cast<unsigned>(zqKernelThreadId()));
}

int zqKernelThreadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

void zqDiagnosticFile(const char* name, const char* text, bool append) {
    char path[256];
    snprintf(path, sizeof path, "%s/%s", ZQ_DIAGNOSTIC_DIR, name);
    FILE* out = fopen(path, append ? "a" : "w");
    if (!out) return;
    fputs(text, out);
    fclose(out);
}
